// SPDX-License-Identifier: MIT
// The profile file on Windows, read and written by the system's own private
// profile functions: a name without a directory is kept in the Windows
// directory, as the window's profile always was.
#include "settings/profile.h"

#include <windows.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace velk {
namespace {

// Larger answers are not a profile's.
constexpr DWORD kMaxAnswer = 1 << 20;

// The ANSI path the profile functions take.
std::string AnsiPath(const std::filesystem::path& path) {
    const std::wstring wide = path.wstring();
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string ansi(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), size, nullptr,
                              nullptr);
    return ansi;
}

// Calls a profile function with a buffer large enough for its whole answer.
// `slack` is what the function leaves unused when the answer did not fit: 1
// for a value, 2 for a list of names.
template <typename Call>
std::string WholeAnswer(Call call, DWORD slack) {
    std::vector<char> buffer(4096);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = call(buffer.data(), size);
        if (n + slack < size || size >= kMaxAnswer) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// "a\0b\0\0" into its names.
std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = list.find('\0', start);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (stop > start) names.push_back(list.substr(start, stop - start));
        start = stop + 1;
    }
    return names;
}

bool SameNameAsTheSystem(std::string_view a, std::string_view b) {
    return ::lstrcmpiA(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

}  // namespace

std::filesystem::path ProfilePath(std::string_view exeTitle) { return std::string(exeTitle) + ".INI"; }

struct Profile::Data {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<Section> sections;

    void Load(const std::string& file) {
        const auto sectionNames = Names(WholeAnswer(
            [&](char* buf, DWORD size) { return ::GetPrivateProfileSectionNamesA(buf, size, file.c_str()); }, 2));
        for (const auto& name : sectionNames) {
            Section section{name, {}};
            const auto keys = Names(WholeAnswer(
                [&](char* buf, DWORD size) {
                    return ::GetPrivateProfileStringA(name.c_str(), nullptr, "", buf, size, file.c_str());
                },
                2));
            for (const auto& key : keys) {
                std::string value = WholeAnswer(
                    [&](char* buf, DWORD size) {
                        return ::GetPrivateProfileStringA(name.c_str(), key.c_str(), "", buf, size, file.c_str());
                    },
                    1);
                section.entries.emplace_back(key, std::move(value));
            }
            sections.push_back(std::move(section));
        }
    }
};

Profile::Profile() : data_(std::make_unique<Data>()) {}

Profile::Profile(const std::filesystem::path& path) : Profile() { data_->Load(AnsiPath(path)); }

Profile Profile::FromText(std::string_view text) {
    // The text is read as the system reads a file: from a file.
    Profile profile;
    if (text.find('\0') != std::string_view::npos) return profile;
    char dir[MAX_PATH + 1] = {};
    char name[MAX_PATH + 1] = {};
    const DWORD dirLength = ::GetTempPathA(sizeof dir, dir);
    if (dirLength == 0 || dirLength > MAX_PATH || ::GetTempFileNameA(dir, "vlk", 0, name) == 0) return profile;
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    profile.data_->Load(name);
    ::DeleteFileA(name);
    return profile;
}

Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

std::optional<std::string> Profile::GetString(std::string_view section, std::string_view key) const {
    if (!data_) return std::nullopt;
    for (const auto& s : data_->sections) {
        if (!SameNameAsTheSystem(s.name, section)) continue;
        for (const auto& [k, value] : s.entries)
            if (SameNameAsTheSystem(k, key)) return value;
    }
    return std::nullopt;
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    return GetString(section, key).value_or(std::string(fallback));
}

namespace {

// The system's error text for the last failure, as one sentence.
std::string LastErrorText(const char* what) {
    const DWORD code = ::GetLastError();
    char text[512] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                     sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return std::string(what) + ": " + (message.empty() ? "error " + std::to_string(code) : message);
}

// The checks EditProfileText makes, so that both systems refuse the same names.
bool Refused(std::string_view section, std::string_view key, std::optional<std::string_view> value, std::string* why) {
    if (EditProfileText("", section, key, value)) return false;
    if (why != nullptr) *why = "the entry cannot be written as a line of the profile";
    return true;
}

// A null value removes the entry.
bool WriteEntry(const std::filesystem::path& path, std::string_view section, std::string_view key,
                std::optional<std::string_view> value, std::string* why) {
    if (Refused(section, key, value, why)) return false;
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            if (why != nullptr) *why = path.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    const std::string s(section), k(key);
    const std::string v = value ? std::string(*value) : std::string();
    if (::WritePrivateProfileStringA(s.c_str(), k.c_str(), value ? v.c_str() : nullptr, AnsiPath(path).c_str()))
        return true;
    if (why != nullptr) *why = LastErrorText(path.string().c_str());
    return false;
}

}  // namespace

bool WriteString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                 std::string_view value, std::string* why) {
    return WriteEntry(path, section, key, value, why);
}

bool DeleteKey(const std::filesystem::path& path, std::string_view section, std::string_view key, std::string* why) {
    // A missing file is not a failure, and is not created.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !path.parent_path().empty()) return true;
    return WriteEntry(path, section, key, std::nullopt, why);
}

}  // namespace velk
