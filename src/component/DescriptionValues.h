// Turning parsed description values into property values, for the description reader: the
// conversions of published scalar properties and the TValueReader handed to DefineProperty
// readers. Both raise EReadError at the value's line and column when the value is of the wrong
// kind or out of the property's range. Instances live on the reader's stack during one property.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tovaro/component/DescriptionSyntax.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>

namespace tovaro::description {

// Names the property being read in messages ("Sphere1.Radius"). Nearly every property reads
// without one, so the text is put together from its parts only when a message asks for it.
class TWhere {
public:
    using TBuild = std::string (*)(const void* parts);
    explicit TWhere(std::string text) : mText(std::move(text)), mBuilt(true) {}
    // parts must outlive the TWhere.
    TWhere(TBuild build, const void* parts) : mBuild(build), mParts(parts) {}
    TWhere(const TWhere&) = delete;
    TWhere& operator=(const TWhere&) = delete;

    const std::string& Text() const {
        if (!mBuilt) {
            mText = mBuild(mParts);
            mBuilt = true;
        }
        return mText;
    }

private:
    TBuild mBuild = nullptr;
    const void* mParts = nullptr;
    mutable std::string mText;
    mutable bool mBuilt = false;
};

inline std::string operator+(const TWhere& where, std::string_view tail) {
    std::string text = where.Text();
    text += tail;
    return text;
}

// Integers, singles, doubles, strings, booleans, enumerations and sets; where names the property
// in messages.
TPropertyValue ConvertValue(const TPropertyInfo& property, const TValueNode& value,
                            const std::string& sourceName, const TWhere& where);

// The TValueReader a DefineProperty reader gets: reads the values of one parsed property in order.
class TNodeValueReader : public TValueReader {
public:
    TNodeValueReader(const TValueNode& value, const std::string& sourceName, const TWhere& where);

    TValueKind NextValue() const override;
    std::int64_t ReadInteger() override;
    float ReadSingle() override;
    double ReadDouble() override;
    std::string ReadString() override;
    bool ReadBoolean() override;
    std::string ReadIdent() override;
    std::vector<std::uint8_t> ReadBinary() override;
    void ReadListBegin() override;
    bool EndOfList() const override;
    void ReadListEnd() override;

    // Raises EReadError when the reader left part of the value unread.
    void CheckConsumed() const;

private:
    const TValueNode* Peek() const;
    const TValueNode& Take(TValueKind expected, const char* what);
    [[noreturn]] void Fail(const TValueNode* at, const std::string& message) const;

    // The values of one open list and the position of the next one.
    struct TOpenList {
        const TValueNode* values;
        std::size_t count;
        std::size_t next;
    };

    const std::string& mSource;
    const TWhere& mWhere;
    TPosition mStart;
    // The bottom holds the value itself, as a list of one.
    std::vector<TOpenList> mLists;
};

}  // namespace tovaro::description
