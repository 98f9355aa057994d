// Turning parsed description values into property values, for the description reader: the
// conversions of published scalar properties and the TValueReader handed to DefineProperty
// readers. Both raise EReadError at the value's line and column when the value is of the wrong
// kind or out of the property's range. Instances live on the reader's stack during one property.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "component/DescriptionSyntax.h"
#include "component/Filer.h"
#include "component/Properties.h"

namespace tovaro::description {

// Integers, singles, doubles, strings, booleans, enumerations and sets; where names the property
// in messages ("Sphere1.Radius").
TPropertyValue ConvertValue(const TPropertyInfo& property, const TValueNode& value,
                            const std::string& sourceName, const std::string& where);

class TNodeValueReader : public TValueReader {
public:
    TNodeValueReader(const TValueNode& value, const std::string& sourceName, const std::string& where);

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

    const std::string& mSource;
    const std::string& mWhere;
    TPosition mStart;
    // Open lists: the values and the position of the next one; the bottom holds the value itself.
    std::vector<std::pair<const std::vector<TValueNode>*, std::size_t>> mLists;
    std::vector<TValueNode> mSingle;
};

}  // namespace tovaro::description
