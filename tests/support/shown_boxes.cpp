// SPDX-License-Identifier: MIT
#include "tests/support/shown_boxes.h"

namespace velk::test {

// Installs Answer with this object as its context and keeps the seam it replaced, so that the
// destructor can put it back.
ShownBoxes::ShownBoxes(std::function<bool()> mainWindowClosing)
    : mainWindowClosing_(std::move(mainWindowClosing)), previous_(SetMessageBoxSeam({&ShownBoxes::Answer, this}))
{
}

ShownBoxes::~ShownBoxes() { SetMessageBoxSeam(previous_); }

int ShownBoxes::Answer(const MessageBoxRequest& request, void* context)
{
    auto* self = static_cast<ShownBoxes*>(context);
    // The closing flag is false when no question was given.
    self->push_back({request.text, request.caption, request.type, request.detail, request.owner,
                     self->mainWindowClosing_ && self->mainWindowClosing_()});
    const int answer = self->next_;
    // Reset after each box, so an AnswerNext value covers only one box.
    self->next_ = IDOK;
    return answer;
}

std::ostream& operator<<(std::ostream& out, const ShownBoxes& boxes)
{
    for (const ShownBox& box : boxes) out << box.text << " " << box.detail << "\n";
    return out;
}

}  // namespace velk::test
