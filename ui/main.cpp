// SPDX-License-Identifier: MIT
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/application.h"
#include "res/register_resources.h"
#include "ui/app.h"
#include "ui/command_line.h"

namespace {
velk::CSensorApp theApp;
}

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = velk::AfxCommandLineArguments(argc, argv);
    std::vector<char*> args;
    // args holds pointers into the strings of arguments, so arguments must stay unchanged while
    // args is used; the trailing nullptr ends it like argv and is left out of count.
    for (std::string& a : arguments) args.push_back(a.data());
    args.push_back(nullptr);
    const int count = static_cast<int>(arguments.size());

    // Answered before Qt starts: without a display it would abort.
    std::ostringstream out;
    std::ostringstream err;
    // A status means the command line was answered without the GUI: its collected output is
    // written and that status becomes the exit code.
    if (const auto status = velk::AnswerCommandLine(count, args.data(), out, err, &theApp.m_start)) {
        velk::AfxWriteCommandLineAnswer(out.str(), err.str());
        return *status;
    }
    if (!velk::DisplayReachable()) {
        std::cerr << velk::kNoDisplayMessage;
        return 1;
    }
    // Resources are registered only once a display is known to be reachable, just before
    // AfxWinMain runs.
    velk::RegisterResources();
    return velk::AfxWinMain(count, args.data());
}
