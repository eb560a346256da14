// SPDX-License-Identifier: MIT
#include "sensor/reference_sample.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "colour/hsv.h"

namespace velk {

namespace {

constexpr const char* kFormat = "velk-reference";
constexpr int kVersion = 1;

}  // namespace

void ReferenceTaker::Start(int count)
{
    // A count of zero or less takes a single reading.
    target_ = count > 0 ? count : 1;
    taken_ = 0;
    sum_.fill(0.0);
    hues_.clear();
    calibrated_ = 0;
    xyzSum_ = {};
    labSum_ = {};
}

std::optional<Reference> ReferenceTaker::Add(const ReadingRecord& record)
{
    if (!Active()) return std::nullopt;
    // Sums per channel; the division comes once the target is reached.
    for (HistoryChannel c : kHistoryChannels) sum_[Index(c)] += ChannelValue(record, c);
    hues_.push_back(record.hsv.hue);
    // Calibrated readings are counted apart, so a run that mixes them with uncalibrated ones can
    // be told apart at the end.
    if (record.calibration && record.calibration->calibrated) {
        const CalibratedColour& c = record.calibration->colour;
        ++calibrated_;
        xyzSum_ = {xyzSum_.X + c.xyz.X, xyzSum_.Y + c.xyz.Y, xyzSum_.Z + c.xyz.Z};
        labSum_ = {labSum_.L + c.lab.L, labSum_.a + c.lab.a, labSum_.b + c.lab.b};
    }
    // Nothing until the target is reached: with a count of 3, the third Add returns the reference.
    if (++taken_ < target_) return std::nullopt;

    Reference reference;
    for (std::size_t i = 0; i < kHistoryChannelCount; ++i) reference.mean[i] = sum_[i] / taken_;
    // Hues that cancel out have no direction: the plain mean stands in.
    if (const double hue = DescribeAngles(hues_).mean; !std::isnan(hue)) reference.mean[Index(HistoryChannel::Hue)] = hue;
    hues_.clear();
    reference.count = taken_;
    reference.taken = FormatLocalTime(record.time);
    // A mean over calibrated and uncalibrated readings would be no colour.
    if (calibrated_ == taken_) {
        const double n = taken_;
        reference.xyz = Xyz{xyzSum_.X / n, xyzSum_.Y / n, xyzSum_.Z / n};
        reference.lab = Lab{labSum_.L / n, labSum_.a / n, labSum_.b / n};
    }
    // A zero target ends this run; Start sets it again for the next.
    target_ = 0;
    return reference;
}

double RelativeToReference(double value, HistoryChannel channel, const Reference& reference)
{
    const double ref = reference.mean[Index(channel)];
    // Levels become percentages: 150 against a reference of 200 gives 75, and a zero reference
    // gives NaN.
    if (IsLevel(channel)) return ref != 0.0 ? value / ref * 100.0 : std::numeric_limits<double>::quiet_NaN();
    // Hue goes through AngleDifference so that crossing 0 is no large jump; other channels give a
    // plain difference in their own units.
    if (channel == HistoryChannel::Hue) return AngleDifference(value, ref);
    return value - ref;
}

std::array<double, kHistoryChannelCount> CompareToReference(const ReadingRecord& record, const Reference& reference)
{
    std::array<double, kHistoryChannelCount> out{};
    for (HistoryChannel c : kHistoryChannels)
        out[Index(c)] = RelativeToReference(ChannelValue(record, c), c, reference);
    return out;
}

std::string ReferenceToJson(const Reference& reference)
{
    nlohmann::ordered_json j;
    j["format"] = kFormat;
    j["version"] = kVersion;
    j["count"] = reference.count;
    j["taken"] = reference.taken;
    for (HistoryChannel c : kHistoryChannels) j[ChannelKey(c)] = reference.mean[Index(c)];
    // The six calibrated means are written only when both parts are present, so a file has all six
    // or none.
    if (reference.xyz && reference.lab) {
        j["X"] = reference.xyz->X;
        j["Y"] = reference.xyz->Y;
        j["Z"] = reference.xyz->Z;
        j["L"] = reference.lab->L;
        j["a"] = reference.lab->a;
        j["b"] = reference.lab->b;
    }
    return j.dump(2) + "\n";
}

std::optional<Reference> ReferenceFromJson(std::string_view text, std::string* error)
{
    auto fail = [error](std::string why) -> std::optional<Reference> {
        if (error != nullptr) *error = std::move(why);
        return std::nullopt;
    };
    // Parsing with exceptions off: invalid text gives a discarded value instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("JSON ではありません");
    // value() gives an empty string for a missing "format", so that fails the same way a different
    // format does.
    if (j.value("format", std::string()) != kFormat) return fail("基準のﾌｧｲﾙではありません");
    if (!j.contains("version") || !j["version"].is_number_integer() || j["version"].get<int>() != kVersion)
        return fail("版が違います");
    Reference reference;
    for (HistoryChannel c : kHistoryChannels) {
        const std::string field = std::string("\"") + ChannelKey(c) + "\"";
        const auto it = j.find(ChannelKey(c));
        if (it == j.end()) return fail(field + " がありません");
        if (!it->is_number()) return fail(field + " が数ではありません");
        const double v = it->get<double>();
        // A mean of readings lies where readings do: levels on the board's
        // scale, the hue on the circle, S and V (in percent) from 0 to 100.
        const double top = IsLevel(c) ? kLevelMax : ChannelFullScale(c);
        if (!std::isfinite(v) || v < 0.0 || v > top)
            return fail(field + " が 0 から " + std::to_string(static_cast<int>(top)) + " の範囲外です (" +
                        it->dump() + ")");
        reference.mean[Index(c)] = v;
    }
    const auto count = j.find("count");
    if (count == j.end()) return fail("\"count\" がありません");
    // Checked as a 64-bit integer before get<int>, so a count beyond int's range is refused rather
    // than narrowed.
    if (!count->is_number_integer() || count->get<std::int64_t>() < 1 ||
        count->get<std::int64_t>() > std::numeric_limits<int>::max())
        return fail("\"count\" が 1 以上の整数ではありません (" + count->dump() + ")");
    reference.count = count->get<int>();
    // "taken" is optional; a value that is not a string is ignored.
    if (j.contains("taken") && j["taken"].is_string()) reference.taken = j["taken"].get<std::string>();
    // The calibrated means: all six or none (files from before have none).
    const char* const calibrated[] = {"X", "Y", "Z", "L", "a", "b"};
    double values[6] = {};
    int present = 0;
    for (int i = 0; i < 6; ++i) {
        const auto it = j.find(calibrated[i]);
        if (it == j.end()) continue;
        const std::string field = std::string("\"") + calibrated[i] + "\"";
        // Each present value must be a finite number.
        if (!it->is_number() || !std::isfinite(it->get<double>())) return fail(field + " が数ではありません");
        values[i] = it->get<double>();
        ++present;
    }
    // Some but not all of the six is refused.
    if (present != 0 && present != 6) return fail("\"X\" \"Y\" \"Z\" \"L\" \"a\" \"b\" の一部がありません");
    if (present == 6) {
        reference.xyz = Xyz{values[0], values[1], values[2]};
        reference.lab = Lab{values[3], values[4], values[5]};
    }
    return reference;
}

}  // namespace velk
