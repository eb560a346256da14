// SPDX-License-Identifier: MIT
#include "ui/calibration_text.h"

#include <algorithm>
#include <cstdio>

namespace velk {

namespace {

// Indexed by channel in the order the readings' four-value arrays hold them (red, green, blue,
// clear); ReferenceDoubtText and SaturationText both use the same index into it as into their own
// arrays.
const char* const kChannelLetters[] = {"R", "G", "B", "C"};

// snprintf's %.*f fixes the digits after the point, so FixedNumber(1.5, 2) gives "1.50" and
// FixedNumber(kMaxConditionNumber, 0) gives the limit with no decimals.
std::string FixedNumber(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Two decimals each, two spaces apart, always in the order mean, median, 90th percentile, maximum.
std::string SummaryFigures(const ErrorSummary& e)
{
    return "平均 " + FixedNumber(e.mean, 2) + "  中央値 " + FixedNumber(e.median, 2) + "  90% " + FixedNumber(e.p90, 2) + "  最大 " +
           FixedNumber(e.max, 2);
}

std::string OnOffText(bool on) { return on ? "ｵﾝ" : "ｵﾌ"; }

}  // namespace

// Every field of the KnownConditions is filled from the complete conditions, so this never shows
// 不明 and reads exactly like the session's text.
std::string ConditionsText(const MeasuringConditions& c)
{
    return KnownConditionsText({c.gains, c.ledLevel, c.offsetMode});
}

// Each part falls back to 不明 on its own, except CAP and INT, which come from the same gains and so
// are known or unknown together. regs joins the four registers as red,green,blue,clear, e.g. "CAP
// 1,2,3,4".
std::string KnownConditionsText(const KnownConditions& k)
{
    auto regs = [](const RegisterValues& v) {
        return std::to_string(v.red) + "," + std::to_string(v.green) + "," + std::to_string(v.blue) + "," +
               std::to_string(v.clear);
    };
    const std::string unknown = "不明";
    return "CAP " + (k.gains ? regs(k.gains->cap) : unknown) + "  INT " + (k.gains ? regs(k.gains->integration) : unknown) +
           "  LED " + (k.ledLevel ? std::to_string(*k.ledLevel) : unknown) + "  ｵﾌｾｯﾄﾓｰﾄﾞ " +
           (k.offsetMode ? OnOffText(*k.offsetMode) : unknown);
}

// Returns the first reason found, in a fixed order: nothing fitted, then each unknown condition,
// then each one that differs. Because every unknown is caught first, the comparisons below
// dereference known's optionals only after all three were found set.
std::optional<std::string> WhyNotCalibratedText(const Calibration& cal, const KnownConditions& known)
{
    if (!cal.fit || !cal.conditions) return "校正が計算されていません";
    const MeasuringConditions& c = *cal.conditions;
    if (!known.ledLevel) return "LEDﾚﾍﾞﾙが分かりません (ﾒｲﾝ画面で設定してください)";
    if (!known.offsetMode) return "ｵﾌｾｯﾄﾓｰﾄﾞが分かりません (ﾒｲﾝ画面で設定してください)";
    if (!known.gains) return "CAPとINTが分かりません (ﾒｲﾝ画面で読込か設定をしてください)";
    if (*known.ledLevel != c.ledLevel)
        return "LEDﾚﾍﾞﾙが " + std::to_string(*known.ledLevel) + " です (校正は " + std::to_string(c.ledLevel) + ")";
    if (*known.offsetMode != c.offsetMode)
        return "ｵﾌｾｯﾄﾓｰﾄﾞが" + OnOffText(*known.offsetMode) + "です (校正は" + OnOffText(c.offsetMode) + ")";
    // CAP and INT compare as whole register sets, so the text does not name the channel that
    // differs.
    if (known.gains->cap != c.gains.cap) return "CAPが校正と違います";
    if (known.gains->integration != c.gains.integration) return "INTが校正と違います";
    return std::nullopt;
}

// The figures come from the model the fit chose; references is the count the caller passes, used
// only in the too-few text.
std::string FitFailureText(const CalibrationFit& fit, std::size_t references)
{
    const ModelFit& m = fit.Chosen();
    switch (fit.problem) {
    // Two counts are named: TermCount(model) to fit at all, and TermCount(model) +
    // kSpareReferences to choose a model by cross-validation.
    case FitProblem::TooFewReferences:
        return "基準が" + std::to_string(references) + "個しかありません。" + ModelName(m.model) + "には" +
               std::to_string(TermCount(m.model)) + "個以上必要です (ﾓﾃﾞﾙを選ぶ交差検証には" +
               std::to_string(TermCount(m.model) + kSpareReferences) + "個)。";
    case FitProblem::NotFinite: return "基準の値に有限でない数があります。";
    case FitProblem::TermAlwaysZero: {
        const auto names = TermNames(m.model);
        // A zeroTerm outside the names' range prints "?" rather than indexing past the list.
        const std::string term =
            m.zeroTerm >= 0 && m.zeroTerm < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(m.zeroTerm)] : "?";
        return "すべての基準で " + term + " が 0 です。";
    }
    // IllConditioned and None both fall through to the condition-number text below the switch.
    case FitProblem::IllConditioned:
    case FitProblem::None: break;
    }
    char number[32];
    // %.3g keeps three significant digits, so a condition number of 123456 prints as 1.23e+05.
    std::snprintf(number, sizeof number, "%.3g", m.conditionNumber);
    return std::string("基準の測定値が各ﾁｬﾝﾈﾙで独立に変わっていません (条件数 ") + number + "、上限 " +
           FixedNumber(kMaxConditionNumber, 0) + ")。色の違う基準を測定してください。";
}

std::string FitSummaryText(const CalibrationResult& fit)
{
    std::string terms;
    // The separator is added only once terms is non-empty, so no comma precedes the first term.
    for (const std::string& t : TermNames(fit.matrix.model)) terms += (terms.empty() ? "" : ",") + t;
    std::string text = std::string("ﾓﾃﾞﾙ ") + ModelName(fit.matrix.model) + " (" + terms + ")";
    if (fit.crossValidated)
        text += "  交差検証ΔE00 " + SummaryFigures(*fit.crossValidated);
    else
        text += "  交差検証できません (基準が足りません)";
    // An exact fit has zero residuals, so the residual figures are replaced by a note saying they
    // mean nothing.
    if (fit.exact)
        text += "  基準の数と項の数が同じため完全に一致します: 残差は0で、精度を表しません";
    else
        text += "  (参考: 基準への残差 平均 " + FixedNumber(fit.residual.mean, 2) + "  最大 " + FixedNumber(fit.residual.max, 2) + ")";
    // The models compared: the figure each would give the next sample.
    std::string others;
    // The chosen model is skipped; a refused model shows 計算不可 even when it also has figures.
    for (const ModelFigures& m : fit.models) {
        if (m.model == fit.matrix.model) continue;
        others += std::string(others.empty() ? "" : "  ") + ModelName(m.model) + " ";
        others += !m.refused.empty() ? "計算不可" : m.crossValidated ? FixedNumber(m.crossValidated->mean, 2) : "交差検証不可";
    }
    if (!others.empty()) text += "  他のﾓﾃﾞﾙの交差検証平均: " + others;
    return text;
}

// An unread reference (no samples) has no doubt. A weak signal is tested before spread. Spread is
// tested only when present, per channel as standard deviation over mean; channels with a mean of 0
// or less are skipped so nothing divides by zero. The first failing channel in R, G, B, C order is
// reported.
std::optional<std::string> ReferenceDoubtText(const CalibrationReference& r)
{
    if (r.samples == 0) return std::nullopt;
    const double highest = *std::max_element(r.mean.begin(), r.mean.end());
    if (highest < kWeakReferenceCounts)
        return "信号が弱い (最大のﾁｬﾝﾈﾙが " + FixedNumber(highest, 1) + " ｶｳﾝﾄ)";
    if (!r.spread) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i)
        if (r.mean[i] > 0 && (*r.spread)[i] / r.mean[i] > kMaxReferenceSpreadShare)
            return std::string("ばらつきが大きい (") + kChannelLetters[i] + " 標準偏差 " + FixedNumber((*r.spread)[i], 1) + " / 平均 " +
                   FixedNumber(r.mean[i], 1) + ")";
    return std::nullopt;
}

// Finds the first channel whose name appears in the reason as ": <name> at ". If "1023" occurs
// anywhere in the reason, the text says the channel reached 1023, otherwise that it fell to 0 or
// below. Returns empty when no channel name matches.
std::string SaturationText(const std::string& reason)
{
    static const char* const names[] = {"red", "green", "blue", "clear"};
    for (std::size_t i = 0; i < 4; ++i)
        if (reason.find(std::string(": ") + names[i] + " at ") != std::string::npos)
            return std::string(kChannelLetters[i]) + (reason.find("1023") != std::string::npos ? " が 1023 に達しました"
                                                                                         : " が 0 以下になりました");
    return "";
}

}  // namespace velk
