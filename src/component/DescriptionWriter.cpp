/*
 * Turns a component tree into description text, built up in the single string a TWriteSession
 * holds. WriteObject puts out the header, has WriteProperties add the published values, recurses
 * into the children and closes with `end`. WriteProperties calls itself for sub-objects, goes
 * through WriteCollection for items, and finishes by letting the object's DefineProperties talk to
 * a TWriteFiler, which sends its lines back to the same session. The session also keeps the root
 * that names are relative to and a cache of freshly made instances used to decide whether a value
 * may be left out. A failed check raises EStreamError and abandons the whole text.
 */
#include <tovaro/component/DescriptionWriter.h>

#include <exception>
#include <map>
#include <memory>

#include <tovaro/component/Collection.h>
#include <tovaro/component/DescriptionSyntax.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Methods.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

using namespace description;

namespace {

// A sub-object chain longer than this is taken for a cycle between getters.
constexpr int kMaxSubObjectDepth = 32;

std::string Indent(int level) { return std::string(static_cast<std::size_t>(level) * 2, ' '); }

// Raises and lowers csWriting around the writing of one component.
class TWritingState {
public:
    // The earlier state is remembered so that a nested write of the same component does not clear
    // csWriting while the outer one is still running.
    explicit TWritingState(TComponent& c) : mComponent(c), mWasWriting(c.ComponentState().Contains(csWriting)) {
        mComponent.IncludeState(csWriting);
    }
    ~TWritingState() {
        if (!mWasWriting) mComponent.ExcludeState(csWriting);
    }

private:
    TComponent& mComponent;
    bool mWasWriting;
};

// Collects the one value (or list) a DefineProperty writer gives.
class TTextValueWriter : public TValueWriter {
public:
    // where is kept by reference and must outlive the writer. level is the indentation of the
    // property's own line, depth the nesting of the object it belongs to.
    TTextValueWriter(const std::string& where, int level, int depth)
        : mWhere(where), mLevel(level), mDepth(depth) {}

    void WriteInteger(std::int64_t value) override { Value(std::to_string(value)); }
    void WriteSingle(float value) override { Value(FormatSingle(value)); }
    void WriteDouble(double value) override { Value(FormatDouble(value)); }
    void WriteString(const std::string& value) override { Value(FormatString(value)); }
    void WriteBoolean(bool value) override { Value(value ? "True" : "False"); }
    void WriteIdent(const std::string& value) override {
        // Identifiers go out without quotes, so text that is not one would read back as something
        // else; `nil` is admitted explicitly.
        if (!IsValidIdent(value) && !SameText(value, "nil"))
            throw EStreamError(mWhere + ": '" + value + "' is not an identifier");
        Value(value);
    }
    void WriteBinary(std::span<const std::uint8_t> bytes) override {
        Value(FormatBinary(bytes, Indent(mLevel + static_cast<int>(mOpen) + 1)));
    }
    void WriteListBegin() override {
        // The list about to open counts too: at depth 254 with one list open the sum is 256 and
        // passes, while one list further makes 257 and is refused.
        if (mDepth + mOpen + 1 > TDescriptionWriter::kMaxNesting)
            throw EStreamError(mWhere + ": lists nested too deeply");
        // The bracket is placed before mOpen rises, so it sits at the enclosing level and its
        // elements one deeper. For a property at level 1 the `(` follows the equals sign, elements
        // start on new lines after four spaces, and `)` is attached to the last of them.
        Value("(");
        ++mOpen;
    }
    void WriteListEnd() override {
        // mOpen is unsigned, so an unmatched end has to be caught before the decrement wraps it.
        if (mOpen == 0) throw EStreamError(mWhere + ": WriteListEnd without WriteListBegin");
        --mOpen;
        mText += ')';
    }

    std::string Finish() const {
        if (mOpen != 0) throw EStreamError(mWhere + ": a list was left open");
        // A second value was already refused in Value, so what this catches is a writer that gave
        // none.
        if (mTopValues != 1) throw EStreamError(mWhere + ": exactly one value expected from the writer");
        return mText;
    }

private:
    void Value(const std::string& text) {
        // Only values outside a list are counted. A list passes here once with its opening bracket
        // and so counts as one value, however many elements follow.
        if (mOpen == 0) {
            if (mTopValues++ > 0) throw EStreamError(mWhere + ": exactly one value expected from the writer");
        } else {
            mText += "\n" + Indent(mLevel + static_cast<int>(mOpen));
        }
        mText += text;
    }

    const std::string& mWhere;
    int mLevel;
    int mDepth;
    unsigned mOpen = 0;
    int mTopValues = 0;
    std::string mText;
};

// Where the fresh counterpart of an object being written is found: the component it belongs to,
// and the sub-object properties leading from there to it. No base: none.
struct TFreshPath {
    const TComponent* base;
    std::vector<std::string> steps;
};

class TWriteSession {
public:
    explicit TWriteSession(TComponent& root) : mRoot(root) {}

    // Moves the text out, so it is to be called once, after the writing is done.
    std::string Result() { return std::move(mOut); }

    // depth is 1 for the component the session starts with and grows by one per generation; the
    // value 1 also marks that component as the one to get no fresh counterpart.
    void WriteObject(TComponent& c, int level, int depth) {
        if (depth > TDescriptionWriter::kMaxNesting)
            throw EStreamError("Components nested deeper than " +
                               std::to_string(TDescriptionWriter::kMaxNesting) + " levels at " + Who(c));
        // Lives until the end of the method, so a component stays in csWriting while its children
        // are written, and leaves it when an exception passes through.
        TWritingState writing(c);
        std::string header = "object ";
        if (!c.Name().empty()) header += c.Name() + ": ";
        Line(level, header + c.ClassName());
        // No fresh copy of the written component itself: a form's constructor may build a window
        // or read its own description.
        WriteProperties(c, Who(c) + ".", "", level + 1, depth, {depth == 1 ? nullptr : &c, {}});
        std::vector<TComponent*> children;
        // The children are gathered before the first is written, so no writing happens inside the
        // GetChildren callback.
        c.GetChildren([&](TComponent* child) { children.push_back(child); }, &mRoot);
        for (TComponent* child : children) {
            // Comparing class infos, not just looking the name up, also refuses a child whose name
            // is registered for a different class. The component the session starts with is not
            // checked.
            if (GetClass(child->ClassName()) != &child->ClassType())
                throw EStreamError("Class " + child->ClassName() + " of " + Who(*child) +
                                   " is not registered; it could not be read back");
            WriteObject(*child, level + 1, depth + 1);
        }
        Line(level, "end");
    }

    void Line(int level, const std::string& text) {
        mOut += Indent(level);
        mOut += text;
        mOut += '\n';
    }

    // where names the object in messages; prefix is the dotted path written before each name.
    void WriteProperties(TPersistent& object, const std::string& where, const std::string& prefix, int level,
                         int depth, const TFreshPath& fresh) {
        // steps grows by one per sub-object, so getters that lead back to each other end here
        // instead of exhausting the stack.
        if (fresh.steps.size() > kMaxSubObjectDepth)
            throw EStreamError(where + ": sub-objects nested too deeply (do two getters return each other?)");
        for (const TPropertyInfo* p : PublishedProperties(object)) {
            if (!p->IsStored(object)) continue;
            const std::string name = prefix + p->Name();
            switch (p->Kind()) {
                case pkObject:
                    if (TPersistent* sub = p->GetObject(object)) {
                        // Each sub-object gets its own copy of the path, so siblings do not see
                        // each other's steps. The path and the prefix grow together: a property
                        // Font adds the step "Font" and turns the prefix into "Font.".
                        TFreshPath subPath = fresh;
                        subPath.steps.push_back(p->Name());
                        WriteProperties(*sub, where + p->Name() + ".", name + ".", level, depth, subPath);
                    }
                    continue;
                case pkCollection:
                    if (auto* collection = dynamic_cast<TCollection*>(p->GetObject(object)))
                        WriteCollection(*collection, where + p->Name(), name, level, depth);
                    continue;
                default: break;
            }
            // Objects and collections were dealt with above, so a read-only one still has its
            // contents written; a read-only plain value is dropped.
            if (p->IsReadOnly()) continue;
            // The order matters for cost: LostWhenOmitted may have to construct a component, and
            // is asked only about values that would otherwise be left out.
            if (p->IsDefaultValue(object) && !LostWhenOmitted(*p, fresh)) continue;
            std::string text = ValueText(*p, object, where + p->Name());
            // Empty text means a reference or event that cannot be named from the root. The line
            // is then left out, unlike a null one, which gives `nil`.
            if (!text.empty()) Line(level, name + " = " + text);
        }
        WriteDefined(object, where, prefix, level, depth);
    }

private:
    static std::string Who(const TComponent& c) { return c.Name().empty() ? c.ClassName() : c.Name(); }

    void WriteCollection(TCollection& collection, const std::string& where, const std::string& name, int level,
                         int depth) {
        // A collection takes up one level of nesting, shared by its items, whose own properties
        // are written at depth + 1.
        if (depth + 1 > TDescriptionWriter::kMaxNesting)
            throw EStreamError(where + ": collections nested too deeply");
        if (collection.Count() == 0) {
            Line(level, name + " = <>");
            return;
        }
        Line(level, name + " = <");
        for (int i = 0; i < collection.Count(); ++i) {
            TCollectionItem* item = collection.Items(i);
            Line(level + 1, "item");
            // No fresh items: an item class may expect a collection and an owner in its constructor.
            WriteProperties(*item, where + "[" + std::to_string(i) + "].", "", level + 2, depth + 1, {nullptr, {}});
            Line(level + 1, "end");
        }
        // The last character is the line break after the final `end`; overwriting it puts the
        // bracket on that line, giving `end>`.
        mOut.back() = '>';
        mOut += '\n';
    }

    std::string ValueText(const TPropertyInfo& p, const TPersistent& object, const std::string& where) {
        TPropertyValue v = p.Get(object);
        switch (p.Kind()) {
            case pkInteger: {
                const std::int64_t n = std::get<std::int64_t>(v);
                // A declared name for the number wins over its digits.
                if (const char* name = p.IntegerToIdent(n)) return name;
                return std::to_string(n);
            }
            case pkSingle: return FormatSingle(std::get<float>(v));
            case pkDouble: return FormatDouble(std::get<double>(v));
            case pkString: return FormatString(std::get<std::string>(v));
            case pkBoolean: return std::get<std::int64_t>(v) ? "True" : "False";
            case pkEnumeration: {
                std::int64_t n = std::get<std::int64_t>(v);
                // The check comes before the names are indexed, so a stray number in the property
                // raises an error instead of reading past the names.
                if (n < 0 || n >= static_cast<std::int64_t>(p.ValueNames().size()))
                    throw EStreamError(where + ": " + std::to_string(n) + " is not a value of the enumeration");
                return p.ValueNames()[static_cast<std::size_t>(n)];
            }
            case pkSet: return SetText(p, static_cast<std::uint64_t>(std::get<std::int64_t>(v)), where);
            case pkComponent: {
                auto* c = static_cast<TComponent*>(std::get<TPersistent*>(v));
                return c ? ReferenceText(c) : "nil";
            }
            case pkEvent: {
                const auto& ref = std::get<TMethodRef>(v);
                return ref ? PublishedMethodName(mRoot, ref, p.EventType()) : "nil";
            }
            case pkObject:
            case pkCollection: break;
        }
        return {};
    }

    static std::string SetText(const TPropertyInfo& p, std::uint64_t bits, const std::string& where) {
        std::string text = "[";
        auto names = p.ValueNames();
        // Bit i stands for names[i], and the loop stops once no bits remain. With names a, b, c
        // and bits 5, bit 0 adds a, bit 1 is skipped and bit 2 adds c, giving `[a, c]`; no bits
        // give `[]`.
        for (std::size_t i = 0; i < 64 && bits != 0; ++i, bits >>= 1) {
            if (!(bits & 1)) continue;
            if (i >= names.size()) throw EStreamError(where + ": the set holds a value without a name");
            if (text.size() > 1) text += ", ";
            text += names[i];
        }
        return text + "]";
    }

    // The component's name, or Owner.Name for one owned below the root; empty when it has no
    // name on the way or is not under the root.
    std::string ReferenceText(TComponent* c) const {
        if (!c) return {};
        if (c == &mRoot) return mRoot.Name();
        std::string path;
        // Climbs the owners and puts each name in front. For Button1 owned by Panel1, itself owned
        // by the root, path becomes "Button1" and then "Panel1.Button1"; the root's own name is
        // not included. Running out of owners means the component is not under the root.
        for (TComponent* at = c; at != &mRoot; at = at->Owner()) {
            if (!at || at->Name().empty()) return {};
            path = path.empty() ? at->Name() : at->Name() + "." + path;
        }
        return path;
    }

    // The rules leave out a single or double of 0, an empty string, an empty reference or event
    // when no default is declared. Reading then leaves the value the constructor gave, so when a
    // freshly made object of the same class holds something else there, leaving the value out
    // would lose it: it is written after all.
    bool LostWhenOmitted(const TPropertyInfo& p, const TFreshPath& path) {
        if (p.HasDefault()) return false;
        if (p.Kind() != pkSingle && p.Kind() != pkDouble && p.Kind() != pkString && p.Kind() != pkComponent &&
            p.Kind() != pkEvent)
            return false;
        // For example, a single of 0 whose fresh counterpart holds 1 is written, since reading
        // without the line would leave 1. Without a fresh object the answer is no and the value is
        // left out. The class test has to precede IsDefaultValue, which reads the property from
        // the fresh object.
        const TPersistent* fresh = Fresh(path);
        // A sub-object may be of another class in the fresh object (a replaced image, say).
        return fresh && fresh->InheritsFrom(p.DeclaringClass()) && !p.IsDefaultValue(*fresh);
    }

    const TPersistent* Fresh(const TFreshPath& path) {
        if (!path.base) return nullptr;
        const TClassInfo& cls = path.base->ClassType();
        // A null result is cached as well, so a class that cannot be made is tried once per
        // session.
        auto it = mFresh.find(&cls);
        if (it == mFresh.end()) it = mFresh.emplace(&cls, MakeFresh(cls)).first;
        const TPersistent* object = it->second.get();
        // The steps are followed by name in the fresh object, whose sub-objects may be missing or
        // differ; a step that leads nowhere ends in null.
        for (const std::string& step : path.steps) {
            if (!object) return nullptr;
            const TPropertyInfo* sub = FindPublishedProperty(*object, step);
            object = sub && sub->Kind() == pkObject ? sub->GetObject(*object) : nullptr;
        }
        return object;
    }

    // An unowned instance made by the class's virtual constructor, or null when the class cannot
    // make one; then the rules alone decide.
    static TComponentPtr<TComponent> MakeFresh(const TClassInfo& cls) {
        // Only failures derived from Exception count as "cannot be made"; others pass through to
        // the caller.
        try {
            return CreateComponent(cls);
        } catch (const Exception&) {
            return nullptr;
        }
    }

    void WriteDefined(TPersistent& object, const std::string& where, const std::string& prefix, int level,
                      int depth);

    TComponent& mRoot;
    std::string mOut;
    std::map<const TClassInfo*, TComponentPtr<TComponent>> mFresh;  // made on first need
};

// Handles the DefineProperties call of one object. It keeps references to the session, where and
// prefix, so it must not outlive the WriteDefined call that creates it.
class TWriteFiler : public TFiler {
public:
    TWriteFiler(TWriteSession& session, TComponent& root, const std::string& where, const std::string& prefix,
                int level, int depth)
        : TFiler(&root, false), mSession(session), mWhere(where), mPrefix(prefix), mLevel(level), mDepth(depth) {}

    void DefineProperty(const std::string& name, const TReaderProc&, const TWriterProc& writeData,
                        bool hasData) override {
        if (!hasData || !writeData) return;
        // A named local because the value writer keeps a reference to it.
        std::string where = mWhere + name;
        TTextValueWriter writer(where, mLevel, mDepth);
        writeData(writer);
        // Finish runs before Line appends, so a writer that gave no value or left a list open adds
        // no partial line.
        mSession.Line(mLevel, mPrefix + name + " = " + writer.Finish());
    }

    void DefineBinaryProperty(const std::string& name, const TBinaryReadProc&, const TBinaryWriteProc& writeData,
                              bool hasData) override {
        if (!hasData || !writeData) return;
        TBinaryWriteStream stream;
        writeData(stream);
        mSession.Line(mLevel, mPrefix + name + " = " + FormatBinary(stream.Bytes(), Indent(mLevel + 1)));
    }

private:
    TWriteSession& mSession;
    const std::string& mWhere;
    const std::string& mPrefix;
    int mLevel;
    int mDepth;
};

void TWriteSession::WriteDefined(TPersistent& object, const std::string& where, const std::string& prefix,
                                 int level, int depth) {
    // Defined after TWriteFiler, which it creates and which in turn needs the complete
    // TWriteSession.
    TWriteFiler filer(*this, mRoot, where, prefix, level, depth);
    object.DefineProperties(filer);
}

}  // namespace

std::string TDescriptionWriter::WriteComponent(TComponent& instance, TComponent* root) {
    TWriteSession session(root ? *root : instance);
    // Level 0 puts the header at the margin; depth counts from 1.
    session.WriteObject(instance, 0, 1);
    return session.Result();
}

std::string WriteDescription(TComponent& instance, TComponent* root) {
    return TDescriptionWriter().WriteComponent(instance, root);
}

}  // namespace tovaro
