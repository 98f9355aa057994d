// The (key, value) list a platform's configuration chooser takes (glXChooseFBConfig,
// eglChooseConfig), with the operations the pixel-format fallbacks need. Owned by value by each
// platform context class.
#pragma once

#include <cstddef>
#include <vector>

namespace tovaro {

class TIntAttributeList {
public:
    // The terminator is the platform's own end marker (None for GLX, EGL_NONE for EGL); the list
    // always ends with exactly one, so Data() can go to the chooser as it is.
    explicit TIntAttributeList(int terminator) : mTerminator(terminator) { Clear(); }

    const std::vector<int>& Values() const { return mValues; }
    const int* Data() const { return mValues.data(); }

    void Clear() { mValues.assign(1, mTerminator); }
    void Append(int key, int value) {
        mValues.back() = key;
        mValues.push_back(value);
        mValues.push_back(mTerminator);
    }
    // Replaces the value of the first pair with the key, or appends the pair.
    void Set(int key, int value) {
        const std::size_t i = Find(key);
        if (i < mValues.size())
            mValues[i + 1] = value;
        else
            Append(key, value);
    }
    // Removes the first pair with the key.
    void Remove(int key) {
        const std::size_t i = Find(key);
        if (i < mValues.size())
            mValues.erase(mValues.begin() + static_cast<std::ptrdiff_t>(i),
                          mValues.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }

private:
    // Index of the first pair's key, or size() when none has it; keys sit at even indices.
    std::size_t Find(int key) const {
        for (std::size_t i = 0; i + 1 < mValues.size(); i += 2)
            if (mValues[i] == key) return i;
        return mValues.size();
    }

    int mTerminator;
    std::vector<int> mValues;
};

}  // namespace tovaro
