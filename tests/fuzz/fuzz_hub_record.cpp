// Record answers of the hub service: whatever JSON arrives, judging it, comparing it and showing
// it never crashes, and the comparison is consistent with itself.
#include "fuzz/fuzz_check.h"
#include "hub/startup_sync.h"
#include "hub/value_format.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto answer = hub::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded())
        return 0;
    hub::is_empty_data(answer);
    hub::printed_form(answer);
    hub::string_form(answer);
    if (!hub::is_program_record(answer))
        return 0;
    FUZZ_CHECK(!hub::check_info_mismatch(answer, answer));
    hub::comparison_text(answer, answer);
    // A stored record holds the same values as texts: the comparison goes by string forms.
    hub::Json stored = hub::Json::object();
    for (const auto &[key, value] : answer.items())
        stored[key] = value.is_null() ? hub::Json() : hub::Json(hub::string_form(value).toStdString());
    FUZZ_CHECK(!hub::check_info_mismatch(stored, answer));
    return 0;
}
