// SPDX-License-Identifier: MIT
#include "platform/system_dialogs.h"
#include "platform/win32/win32_api.h"

namespace velk {

namespace {

// "CSV (*.csv)" as the system's filter: the label, NUL, the pattern, NUL,
// then the empty entry that ends the list.
std::wstring SystemFilter(const std::string& filter)
{
    // The pattern is whatever lies inside the last "(" and ")": "CSV (*.csv)" gives "*.csv"; if
    // either is missing, or ")" comes before "(", it is "*.*".
    const auto open = filter.rfind('(');
    const auto close = filter.rfind(')');
    const std::string pattern =
        open != std::string::npos && close != std::string::npos && close > open ? filter.substr(open + 1, close - open - 1)
                                                                                : "*.*";
    // An empty filter is labelled "*.*", because an empty label would put two NULs first and end
    // the list at once.
    std::wstring out = win32::Wide(filter.empty() ? std::string("*.*") : filter);
    out.push_back(L'\0');
    out += win32::Wide(pattern);
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

}  // namespace

std::optional<std::string> AskSystemFileName(const FileDialogRequest& request)
{
    // The buffer starts as all NULs, so the dialog opens with no file name; on success it holds a
    // NUL-terminated path, read below up to that NUL.
    std::wstring name(MAX_PATH * 4, L'\0');
    const std::wstring filter = SystemFilter(request.filter);
    const std::wstring caption = win32::Wide(request.caption);
    const std::wstring suffix = win32::Wide(request.defaultSuffix);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = win32::Native(request.owner);
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    ofn.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (request.save && request.confirmOverwrite) ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (!request.save) ofn.Flags |= OFN_FILEMUSTEXIST;
    const BOOL chosen = request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Cancelling and a failure of the dialog both give no name.
    if (!chosen) return std::nullopt;
    return win32::Utf8(name.c_str());
}

}  // namespace velk
