#pragma once

#include <stdexcept>

// The one failure type of the article store. Every operation in store/ that can fail throws StoreError with a
// message a person can act on (which file, which statement, what went wrong); nothing in store/ reports
// failure any other way. It is a std::runtime_error, so a caller that only knows the standard type still sees
// the text.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
