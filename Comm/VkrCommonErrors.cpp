/*
 * After a reset Position is -1, so the first append overwrites the one kept element and later
 * appends add.
 */
#include "Comm/VkrCommonErrors.h"

bool gStopProcess = false;

void InitErrorArray(TRtn& List, int& Position) {
    Position = -1;
    List.resize(1);
}

void SetErrorArray(TRtn& List, int& Position, int ErrorNo) {
    ++Position;
    List.resize(static_cast<std::size_t>(Position) + 1);
    List[static_cast<std::size_t>(Position)] = static_cast<std::int64_t>(ErrorNo);
}
