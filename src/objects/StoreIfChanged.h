// The first half of every primitive's setter: store the value only when it differs from the one
// held (exact comparison), and say whether it did, so the setter knows to report the change.
#pragma once

namespace tovaro {

template <class T>
bool StoreIfChanged(T& field, const T& value) {
    if (value == field) return false;
    field = value;
    return true;
}

}  // namespace tovaro
