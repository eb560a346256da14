// SPDX-License-Identifier: MIT
// White balance from the reading on screen.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "sensor/white_balance_math.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

constexpr int kTextBufferSize = 256;

// atoi's reading of a level text (leading white space, an optional sign, then
// digits; no digits gives 0), but a number beyond the 32-bit range saturates
// instead of being undefined.
std::int32_t LevelFromText(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void CSensorDlg::OnWhiteBalance()
{
    // The level texts are the only record of the last reading (blue after its gain).
    constexpr int kLevelIds[4] = {IDC_LEVEL_RED, IDC_LEVEL_GREEN, IDC_LEVEL_BLUE, IDC_LEVEL_CLEAR};
    Levels shown;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        char text[kTextBufferSize];
        GetDlgItemText(kLevelIds[i], text, sizeof text);
        shown[i] = LevelFromText(text);
    }

    // Computed from the members, not the INT boxes: text typed since the last
    // exchange is replaced, and the boxes show what is sent. The exchange of
    // WriteParameters reads back what they show, so it refuses only values
    // out of range (a board's reply may hold any): then nothing goes out and
    // the INT boxes show the values the board still has.
    const RegisterValues before = Gains().integration;
    SetIntegration(BalanceWhite(shown, before));
    UpdateData(FALSE);
    if (WriteParameters()) return;
    SetIntegration(before);
    CDataExchange show(this, FALSE);
    for (const auto& [id, member] : {std::pair{IDC_INT_RED, &m_intRed}, std::pair{IDC_INT_GREEN, &m_intGreen},
                                     std::pair{IDC_INT_BLUE, &m_intBlue}, std::pair{IDC_INT_CLEAR, &m_intClear}})
        DDX_Text(&show, id, *member);
}

}  // namespace velk
