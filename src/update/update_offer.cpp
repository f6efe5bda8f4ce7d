#include "update_offer.h"

namespace update {

void offer_update(const nlohmann::ordered_json &, const QString &)
{
    // Replaced by the real offer; until then start-up always goes on.
}

} // namespace update
