// Holds an SQLite file's exclusive lock for a test, as another instance would mid-write: takes
// it (waiting up to 10 s for a lock held elsewhere), says "locked" on its standard output, and
// gives it back when its standard input ends.
//   sqlite_lock_holder FILE
#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sqlite_lock_holder FILE\n");
        return 2;
    }
    try {
        SQLite::Database db(argv[1], SQLite::OPEN_READWRITE);
        db.setBusyTimeout(10000);
        db.exec("BEGIN EXCLUSIVE");
        std::puts("locked");
        std::fflush(stdout);
        while (std::getchar() != EOF) {}
        db.exec("ROLLBACK");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sqlite_lock_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
