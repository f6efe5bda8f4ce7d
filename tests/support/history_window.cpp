#include "support/history_window.h"

#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/store/history_store.h"
#include "history/store/store_owner.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTest>

HistoryWindow::HistoryWindow(const QStringList &stored_texts)
{
    if (!stored_texts.isEmpty())
        make_store(folder(), stored_texts);
    reopen();
}

HistoryWindow::~HistoryWindow() = default;

SQLite::Database HistoryWindow::connect_elsewhere(int flags) const
{
    return SQLite::Database(store_path().toStdString(), flags, sqlite::kBusyTimeoutMs);
}

void HistoryWindow::reopen()
{
    m_app.reset();
    m_app = std::make_unique<history::App>(folder(), m_dir.filePath(QStringLiteral("hub/MasterDB.db")));
    if (m_any_size)
        allow_any_size();
    m_app->wait_for_load();
}

void HistoryWindow::allow_any_size()
{
    m_any_size = true;
    // An explicit least size of the window's contents stands in for the one of its layout.
    m_app->centralWidget()->setMinimumSize(1, 1);
}

QStringList HistoryWindow::stored() const
{
    return read_store(folder());
}

QStringList HistoryWindow::entries()
{
    std::vector<int> positions(std::size_t(m_app->entries()->total()));
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    QStringList texts;
    const auto read = m_app->full_texts_at(positions);
    if (!read)
        return {QStringLiteral("<store could not be read>")};
    for (const auto &text : *read)
        texts << (text ? *text : QStringLiteral("<gone>"));
    return texts;
}

QStringList HistoryWindow::shown()
{
    history::HistoryModel *model = m_app->entries();
    const auto ask = [model] {
        for (int row = 0; row < model->rowCount(); ++row)
            model->data(model->index(row));
        return model->shown_ready(0, model->rowCount() - 1);
    };
    if (!QTest::qWaitFor(ask, 5000))
        qWarning() << "the list did not read its texts in time";
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->data(model->index(row)).toString();
    return texts;
}

int HistoryWindow::rows() const
{
    return m_app->entries()->rowCount();
}

void HistoryWindow::select(std::initializer_list<int> rows)
{
    QItemSelectionModel *selection = m_app->listWidget()->selectionModel();
    for (int row : rows)
        selection->select(m_app->entries()->index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void HistoryWindow::wait_for_captures()
{
    history::StoreOwner *owner = m_app->storeOwner();
    if (!QTest::qWaitFor([owner] { return owner->arriving_count() == 0; }, 30000))
        qWarning() << "captures are still on their way to the list";
}

void HistoryWindow::wait_for_writes()
{
    history::StoreOwner *owner = m_app->storeOwner();
    if (!QTest::qWaitFor([owner] { return owner->pending_count() == 0; }, 30000))
        qWarning() << "captures are still pending";
    // Answers posted before the queue emptied are delivered now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
