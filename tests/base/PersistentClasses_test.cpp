/*
 * Checks that persistent objects survive being written to an archive and read back, alone and as
 * items of object lists, and that broken archives raise the expected exceptions. Small test
 * classes write their parent's part and then their own, and read in the same order; they are
 * registered by name so that a list can create them while reading. Many tests compare against, or
 * feed in, bytes assembled by the helpers below, which pins the stored form itself. Lists do not
 * free their items when destroyed, so the tests release them through a holder or by hand.
 * Destruction is observed through static members shared by the whole program, which a test must
 * reset before it counts.
 */
#include <tovaro/base/PersistentClasses.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <tovaro/base/Assert.h>

namespace tovaro {
namespace {

// Content: version 0, then one integer. Its archive bytes are easy to write by hand:
// 02 00 02 <value> for small values.
class TTestTag : public TPersistentObject {
    TOVARO_CLASS(TTestTag)
public:
    int32_t value = 0;
    void WriteArchive(TVirtualWriter& writer) const override {
        // The parent's part comes first, in reading as in writing. The hand-written bytes in
        // TagContent show that TPersistentObject adds none of its own.
        TPersistentObject::WriteArchive(writer);
        writer.PutInteger(0);
        writer.PutInteger(value);
    }
    void ReadArchive(TVirtualReader& reader) override {
        TPersistentObject::ReadArchive(reader);
        const int32_t version = reader.GetInteger();
        // The check comes before any content is read, because a different version could lay out
        // the following bytes differently.
        if (version != 0) RaiseUnknownVersion(version);
        value = reader.GetInteger();
    }
};

// Adds text and a float after its parent's part, behind a signature.
class TTestNote : public TTestTag {
    TOVARO_CLASS(TTestNote)
public:
    std::string text;
    long double weight = 0;
    // The signature leads an archive saved from the object itself. Inside a list the note is
    // stored without it, as the expected bytes of the list tests show.
    std::string ArchiveSignature() const override { return "NOTE"; }
    void WriteArchive(TVirtualWriter& writer) const override {
        TTestTag::WriteArchive(writer);
        // Each class in the chain stores its own version, so a note holds two: the tag's before
        // value, and this one before text.
        writer.PutInteger(0);
        writer.PutText(text);
        writer.PutFloat(weight);
    }
    void ReadArchive(TVirtualReader& reader) override {
        TTestTag::ReadArchive(reader);
        const int32_t version = reader.GetInteger();
        if (version != 0) RaiseUnknownVersion(version);
        text = reader.GetText();
        weight = reader.GetFloat();
    }
};

// Registered, but not a persistent object: an archive must not be able to create it as an item.
class TTestPlain : public TPersistent {
    TOVARO_CLASS(TTestPlain)
};

// Counts destructions, so tests can see which items a list freed and in what order.
class TTestCounted : public TTestTag {
    TOVARO_CLASS(TTestCounted)
public:
    static inline std::vector<int32_t> freed;
    // The inherited value is still readable here, since the TTestTag part is destroyed after this
    // body has run.
    ~TTestCounted() override { freed.push_back(value); }
};

// Records the items it is told about, to check the creation callback's order.
class TTestWatchingList : public TPersistentObjectList {
    TOVARO_CLASS(TTestWatchingList)
public:
    std::vector<int32_t> valuesSeenAtCreation;
    void AfterItemCreated(TObject* item) override {
        // Called before the item reads its content, so the value is still the default.
        valuesSeenAtCreation.push_back(dynamic_cast<TTestTag*>(item)->value);
    }
};

}  // namespace

// An archive stores class names, so a class must be registered before a list can create it.
// TTestPlain is registered as well, so that its refusal is due to its type and not to a failed
// lookup.
TOVARO_REGISTER_CLASS(TTestTag, TPersistentObject)
TOVARO_REGISTER_CLASS(TTestNote, TTestTag)
TOVARO_REGISTER_CLASS(TTestPlain, TPersistent)
TOVARO_REGISTER_CLASS(TTestCounted, TTestTag)
TOVARO_REGISTER_CLASS(TTestWatchingList, TPersistentObjectList)

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by range, so zero bytes inside an archive do not end the string.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Name(const std::string& s) {
    // A tag, one length byte, then the characters: "hi" becomes 06 02 68 69. Class names and text
    // values share this form, and the single length byte limits it to 255 characters.
    Bytes out{0x06, static_cast<uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// A TTestTag's content with a small value: version 0, the value.
Bytes TagContent(uint8_t value) { return {0x02, 0x00, 0x02, value}; }

const Bytes cListHead{0x02, 0x00, 0x01};  // version 0, list start
const Bytes cListEnd{0x00};

// The caller owns the new tag; the tests hand it to a list whose FreeItems deletes it.
TTestTag* NewTag(int32_t value) {
    auto* t = new TTestTag();
    t->value = value;
    return t;
}

// Frees whatever a test list still references, so that every test is leak-free even when an
// expectation fails part-way.
struct ListHolder {
    TPersistentObjectList list;
    // Frees the direct items only. When an item is itself a list, deleting it does not delete what
    // it holds, so tests with nested lists empty the inner ones themselves.
    ~ListHolder() { list.FreeItems(); }
};

// ---------------------------------------------------------------------------------------------
// Single objects

TEST(PersistentObject, RoundTripsThroughStringStreamAndFile) {
    TTestNote note;
    // The values are chosen to be hard to store: -40000 does not fit in sixteen bits, the text
    // contains a multi-byte character, and 0.1L has no exact binary form, so it compares equal
    // only if no bit of the long double is lost.
    note.value = -40000;
    note.text = "rotor \xE2\x86\xBB";
    note.weight = 0.1L;

    const std::string archive = note.SaveArchiveToString();
    EXPECT_EQ(archive.substr(0, 4), "NOTE");

    TTestNote fromString;
    fromString.LoadArchiveFromString(archive);
    EXPECT_EQ(fromString.value, -40000);
    EXPECT_EQ(fromString.text, note.text);
    EXPECT_EQ(fromString.weight, 0.1L);

    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time from writing to the same file.
    const std::string file = (dir / ("tovaro_note_" + std::to_string(::getpid()) + ".bin")).string();
    note.SaveArchiveToFile(file);
    TTestNote fromFile;
    fromFile.LoadArchiveFromFile(file);
    // Removed before the expectations so that the file does not outlive the test, and so that the
    // last load finds nothing to open.
    std::filesystem::remove(file);
    EXPECT_EQ(fromFile.text, note.text);
    EXPECT_EQ(fromFile.value, -40000);

    EXPECT_THROW(fromFile.LoadArchiveFromFile(file), EFOpenError);
}

TEST(PersistentObject, ReaderLeavesTheStreamAfterItsArchive) {
    TTestTag first, second;
    first.value = 11;
    second.value = 22;
    TMemoryStream stream;
    first.SaveArchiveToStream(stream);
    second.SaveArchiveToStream(stream);
    // Both archives now lie back to back. The second load gets 22 only if the first leaves the
    // position exactly behind its own last byte, even if its reader fetched more than it needed.
    stream.SetPosition(0);
    TTestTag a, b;
    a.LoadArchiveFromStream(stream);
    b.LoadArchiveFromStream(stream);
    EXPECT_EQ(a.value, 11);
    EXPECT_EQ(b.value, 22);
}

TEST(PersistentObject, SignatureMismatchRaisesInvalidFileSignature) {
    TTestNote note;
    const std::string good = note.SaveArchiveToString();
    // One wrong character, a stream shorter than the signature, and an empty one. A short stream
    // must report a bad signature too, not a read error.
    for (const std::string& bad : {std::string("NOTX") + good.substr(4), std::string("NO"), std::string()}) {
        try {
            note.LoadArchiveFromString(bad);
            ADD_FAILURE() << "accepted " << bad.size() << " bytes";
        } catch (const EInvalidFileSignature& e) {
            EXPECT_STREQ(e.what(), "Invalid file signature");
        }
    }
}

TEST(PersistentObject, UnknownVersionNamesTheClass) {
    TTestTag tag;
    try {
        // 02 03 is version 3. The value 5 behind it is well formed, so only the version can be the
        // cause of the exception.
        tag.LoadArchiveFromString(Str({0x02, 0x03, 0x02, 0x05}));
        FAIL() << "version 3 accepted";
    } catch (const EFilerException& e) {
        EXPECT_STREQ(e.what(), "TTestTag : unknown archive version 3");
    }
    ListHolder h;
    try {
        // 03 introduces a two-byte integer with the low byte first, so 00 01 is 256. The rest is
        // an ordinary empty list.
        h.list.LoadArchiveFromString(Str({0x03, 0x00, 0x01, 0x01, 0x00}));
        FAIL() << "version 256 accepted";
    } catch (const EFilerException& e) {
        EXPECT_STREQ(e.what(), "TPersistentObjectList : unknown archive version 256");
    }
}

TEST(PersistentObject, AssignCopiesArchivedContentOnlyBetweenTheSameClass) {
    TTestNote source, dest;
    source.value = 9;
    source.text = "copied";
    source.weight = -2.5L;
    // value belongs to the parent class and the other two fields to TTestNote, so the copy has to
    // cover both parts.
    dest.Assign(&source);
    EXPECT_EQ(dest.value, 9);
    EXPECT_EQ(dest.text, "copied");
    EXPECT_EQ(dest.weight, -2.5L);

    // A TTestNote is a TTestTag, but not exactly: the platform's assignment refuses it.
    TTestTag tag;
    try {
        tag.Assign(&source);
        FAIL() << "assigned across classes";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TTestNote to a TTestTag");
    }
    EXPECT_THROW(tag.Assign(nullptr), EConvertError);
}

TEST(PersistentObject, CloneObjectMakesAnEqualObjectOfTheSameClass) {
    TTestNote source;
    source.value = 3;
    source.text = "twin";
    std::unique_ptr<TPersistentObject> clone = source.CloneObject();
    // An ASSERT, because a wrong class could make the cast below return null, which is then
    // dereferenced.
    ASSERT_EQ(clone->ClassName(), "TTestNote");
    auto* note = dynamic_cast<TTestNote*>(clone.get());
    EXPECT_EQ(note->value, 3);
    EXPECT_EQ(note->text, "twin");
}

// A writer that counts its own destruction, to see that archives free it when they fail.
struct TCountingWriter : TBinaryWriter {
    static inline int destroyed = 0;
    using TBinaryWriter::TBinaryWriter;
    ~TCountingWriter() override { ++destroyed; }
    // Has the shape that SaveArchiveToStream takes as its second argument, which lets a test
    // supply the writer.
    static std::unique_ptr<TVirtualWriter> Make(TStream& s) { return std::make_unique<TCountingWriter>(s); }
};

TEST(PersistentObject, WriterIsFreedWhenWritingFails) {
    ListHolder h;
    // A plain object cannot be written, so the save fails after the writer has been made. A count
    // of exactly 1 shows that it was neither leaked nor freed twice.
    h.list.AddItem(new TTestPlain());
    TCountingWriter::destroyed = 0;
    TStringStream stream;
    EXPECT_THROW(h.list.SaveArchiveToStream(stream, &TCountingWriter::Make), EFilerException);
    EXPECT_EQ(TCountingWriter::destroyed, 1);
}

// ---------------------------------------------------------------------------------------------
// Object lists: stored form

TEST(PersistentObjectList, WritesEachClassNameOnceThenItsIndex) {
    ListHolder h;
    h.list.AddItem(NewTag(5));
    h.list.AddItem(NewTag(6));
    h.list.AddItem(nullptr);
    auto* note = new TTestNote();
    note->value = 7;
    note->text = "hi";
    note->weight = 1.0L;
    h.list.AddItem(note);
    h.list.AddItem(NewTag(8));

    // The inherited content, the note's own version, the text, then the float: a tag and ten bytes
    // in the x87 extended format, low byte first. For 1.0 the significand is 80 00 00 00 00 00 00
    // 00 and the biased exponent 3FFF, which gives seven zeros, 80, FF 3F.
    const Bytes noteContent = Cat({TagContent(7), {0x02, 0x00}, Name("hi"),
                                   {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}});
    // The first TTestTag stores its name and takes index 0 in the class table, so the second
    // stores only the integer 0. TTestNote is new and stores its name, and the last tag goes back
    // to index 0. The empty slot is 08 followed by the integer 0.
    const Bytes expected = Cat({cListHead,
                                Name("TTestTag"), TagContent(5),
                                {0x02, 0x00}, TagContent(6),
                                {0x08, 0x02, 0x00},
                                Name("TTestNote"), noteContent,
                                {0x02, 0x00}, TagContent(8),
                                cListEnd});
    EXPECT_EQ(h.list.SaveArchiveToString(), Str(expected));
}

TEST(PersistentObjectList, ReadsItemsAndEmptySlotsBack) {
    ListHolder source;
    source.list.AddItem(NewTag(5));
    source.list.AddItem(nullptr);
    source.list.AddItem(new TTestNote());
    source.list.AddItem(NewTag(6));

    ListHolder h;
    h.list.LoadArchiveFromString(source.list.SaveArchiveToString());
    ASSERT_EQ(h.list.Count(), 4);
    EXPECT_EQ(h.list.Item(0)->ClassName(), "TTestTag");
    EXPECT_EQ(dynamic_cast<TTestTag*>(h.list.Item(0))->value, 5);
    EXPECT_EQ(h.list.Item(1), nullptr);
    EXPECT_EQ(h.list.Item(2)->ClassName(), "TTestNote");
    EXPECT_EQ(dynamic_cast<TTestTag*>(h.list.Item(3))->value, 6);
    // Reading creates new objects, so both holders can free their items independently.
    EXPECT_NE(h.list.Item(0), source.list.Item(0));
}

TEST(PersistentObjectList, NestedListsRoundTrip) {
    ListHolder h;
    auto* inner = new TPersistentObjectList();
    inner->AddItem(NewTag(1));
    h.list.AddItem(inner);
    h.list.AddItem(NewTag(2));
    const std::string archive = h.list.SaveArchiveToString();
    // The holder will delete the inner list but not the tag inside it, so that tag is freed here.
    // The inner list stays in the outer one, now empty.
    inner->FreeItems();

    ListHolder back;
    back.list.LoadArchiveFromString(archive);
    ASSERT_EQ(back.list.Count(), 2);
    auto* innerBack = dynamic_cast<TPersistentObjectList*>(back.list.Item(0));
    ASSERT_NE(innerBack, nullptr);
    ASSERT_EQ(innerBack->Count(), 1);
    EXPECT_EQ(dynamic_cast<TTestTag*>(innerBack->Item(0))->value, 1);
    innerBack->FreeItems();
}

TEST(PersistentObjectList, RefusesToWriteItemsThatAreNotPersistentObjects) {
    ListHolder h;
    h.list.AddItem(NewTag(1));
    h.list.AddItem(new TTestPlain());
    TStringStream stream;
    try {
        h.list.SaveArchiveToStream(stream);
        FAIL() << "wrote a bare object";
    } catch (const EFilerException& e) {
        EXPECT_NE(std::string(e.what()).find("item 1 is a TTestPlain"), std::string::npos) << e.what();
    }
    // Nothing at all has been written, although item 0 was valid: the items are checked before the
    // first byte goes out, so a refused save leaves no partial archive.
    EXPECT_EQ(stream.Size(), 0);

    // Also when the bad item sits in a nested list that the outer list reaches only later.
    ListHolder outer;
    outer.list.AddItem(NewTag(1));
    auto* inner = new TPersistentObjectList();
    inner->AddItem(new TTestPlain());
    outer.list.AddItem(inner);
    TStringStream nestedStream;
    // The check has to descend into nested lists before writing starts, or the outer head and the
    // first tag would already be in the stream.
    EXPECT_THROW(outer.list.SaveArchiveToStream(nestedStream), EFilerException);
    EXPECT_EQ(nestedStream.Size(), 0);
    inner->FreeItems();
}

TEST(PersistentObjectList, RefusesToWriteAListThatContainsItself) {
    TPersistentObjectList list;
    list.AddItem(&list);
    // Added twice on purpose. A check that followed every reference and stopped only at a depth
    // limit would double its work at each level, so the cycle itself has to be noticed.
    list.AddItem(&list);
    TStringStream stream;
    EXPECT_THROW(list.SaveArchiveToStream(stream), EFilerException);
    EXPECT_EQ(stream.Size(), 0);
    // ClearItems, not FreeItems: the item is the list itself, which lives on the stack and must
    // not be deleted.
    list.ClearItems();
}

// ---------------------------------------------------------------------------------------------
// Object lists: hostile and broken archives

TEST(PersistentObjectList, RejectsBrokenArchivesWithClearErrors) {
    // Each row holds one defect and a check of the exception it must raise. Index 0 fails while
    // the class table is still empty, and 02 FF is the signed byte -1. The row without a list
    // start has an integer tag where 01 belongs, and the item cut short ends after its version,
    // before its value.
    const struct {
        const char* what;
        Bytes bytes;
        std::function<void(const Exception&)> check;
    } cases[] = {
        {"unregistered class", Cat({cListHead, Name("TNoSuchClass"), cListEnd}),
         [](const Exception& e) {
             EXPECT_NE(dynamic_cast<const EClassNotFound*>(&e), nullptr);
             EXPECT_STREQ(e.what(), "Class TNoSuchClass not found");
         }},
        {"registered, not persistent", Cat({cListHead, Name("TTestPlain"), cListEnd}),
         [](const Exception& e) { EXPECT_NE(dynamic_cast<const EInvalidCast*>(&e), nullptr) << e.what(); }},
        {"abstract class", Cat({cListHead, Name("TPersistent"), cListEnd}),
         [](const Exception& e) { EXPECT_NE(dynamic_cast<const EInvalidCast*>(&e), nullptr) << e.what(); }},
        {"class index before any name", Cat({cListHead, {0x02, 0x00}, TagContent(1), cListEnd}),
         [](const Exception& e) {
             // Searches for a part of the message, so the wording around it may change freely.
             EXPECT_NE(std::string(e.what()).find("class index 0 is not in the class table"), std::string::npos);
         }},
        {"negative class index", Cat({cListHead, Name("TTestTag"), TagContent(1), {0x02, 0xFF}, cListEnd}),
         [](const Exception& e) { EXPECT_NE(std::string(e.what()).find("class index -1"), std::string::npos); }},
        {"unknown tag", Cat({cListHead, {0x05}, cListEnd}),
         [](const Exception& e) { EXPECT_STREQ(e.what(), "Broken ObjectList archive"); }},
        {"no list start", {0x02, 0x00, 0x02},
         [](const Exception& e) { EXPECT_NE(dynamic_cast<const EInvalidPropertyValue*>(&e), nullptr); }},
        {"no list end", cListHead,
         [](const Exception& e) { EXPECT_NE(dynamic_cast<const EReadError*>(&e), nullptr) << e.what(); }},
        {"item cut short", Cat({cListHead, Name("TTestTag"), {0x02, 0x00}}),
         [](const Exception& e) { EXPECT_NE(dynamic_cast<const EReadError*>(&e), nullptr) << e.what(); }},
    };
    for (const auto& c : cases) {
        // A new holder for each row, so that items left by one failed read are freed and cannot
        // affect the next.
        ListHolder h;
        try {
            h.list.LoadArchiveFromString(Str(c.bytes));
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            SCOPED_TRACE(c.what);
            c.check(e);
        }
    }
}

TEST(PersistentObjectList, PartialReadKeepsTheItemsReadSoFar) {
    ListHolder h;
    h.list.AddItem(NewTag(99));  // freed by the read, which starts with FreeItems
    // Two complete tags, then 05, which cannot start an item. The read raises there, and the
    // outermost list still holds 5 and 6 while the old 99 is gone.
    const Bytes bytes = Cat({cListHead, Name("TTestTag"), TagContent(5), {0x02, 0x00}, TagContent(6), {0x05}});
    EXPECT_THROW(h.list.LoadArchiveFromString(Str(bytes)), Exception);
    ASSERT_EQ(h.list.Count(), 2);
    EXPECT_EQ(dynamic_cast<TTestTag*>(h.list.Item(1))->value, 6);
}

TEST(PersistentObjectList, NestedListThatFailsFreesEverythingItRead) {
    // The class name is spelled out in both, because L1 and L2 keep separate class tables and each
    // meets TTestCounted for the first time.
    const Bytes counted1 = Cat({Name("TTestCounted"), TagContent(1)});
    const Bytes counted2 = Cat({Name("TTestCounted"), TagContent(2)});
    const Bytes bytes = Cat({cListHead, Name("TPersistentObjectList"),          // outer list
                             cListHead, Name("TPersistentObjectList"),          // L1
                             cListHead, counted1, cListEnd,                     // L2, complete
                             counted2, {0x05}});                                // L1 breaks
    TTestCounted::freed.clear();
    ListHolder h;
    EXPECT_THROW(h.list.LoadArchiveFromString(Str(bytes)), Exception);
    // L1 failed before it was complete, so it was not added to the outer list. Nobody could reach
    // its items any more, which is why a nested list must free them itself, unlike the outermost
    // one.
    EXPECT_EQ(h.list.Count(), 0);
    // Item 1 sits in the finished L2 and item 2 directly in L1, so L2's content goes before L1's
    // own tag. Each value appears once, so nothing is freed twice.
    EXPECT_EQ(TTestCounted::freed, (std::vector<int32_t>{1, 2}));
}

TEST(PersistentObjectList, StoredAddressReadsAsAnEmptySlot) {
    ListHolder h;
    // 09 replaces the 08 of an ordinary empty slot, and the integer behind it is DEADBEEF with its
    // low byte first. The four bytes must be consumed for the list end to be found, but their
    // value must not become a pointer.
    h.list.LoadArchiveFromString(Str(Cat({cListHead, {0x09, 0x04, 0xEF, 0xBE, 0xAD, 0xDE}, cListEnd})));
    ASSERT_EQ(h.list.Count(), 1);
    EXPECT_EQ(h.list.Item(0), nullptr);
}

TEST(PersistentObjectList, EveryTruncationOfAValidArchiveFailsCleanly) {
    ListHolder source;
    // 300 needs two bytes, so some of the cuts fall inside an integer.
    source.list.AddItem(NewTag(300));
    source.list.AddItem(nullptr);
    auto* note = new TTestNote();
    note->text = "abc";
    source.list.AddItem(note);
    const std::string archive = source.list.SaveArchiveToString();
    // Runs from no bytes to all but the last. Even that longest cut must fail, since it lacks the
    // marker that ends the outer list.
    for (size_t n = 0; n < archive.size(); ++n) {
        ListHolder h;
        EXPECT_THROW(h.list.LoadArchiveFromString(archive.substr(0, n)), Exception) << n << " bytes";
    }
}

// Lists nested depth deep, each with its own class table.
std::string NestedLists(int depth) {
    const Bytes level = Cat({cListHead, Name("TPersistentObjectList")});
    Bytes bytes;
    // For depth 2 this gives one head with the class name, then the innermost head, then two end
    // markers, one for each open list.
    for (int i = 0; i < depth - 1; ++i) bytes.insert(bytes.end(), level.begin(), level.end());
    bytes.insert(bytes.end(), cListHead.begin(), cListHead.end());
    bytes.insert(bytes.end(), static_cast<size_t>(depth), 0x00);
    return Str(bytes);
}

TEST(PersistentObjectList, NestingIsCappedSoHostileArchivesCannotExhaustTheStack) {
    ListHolder ok;
    // The outermost list counts towards the limit: exactly cMaxArchiveNesting lists are accepted,
    // and one more is refused below.
    ok.list.LoadArchiveFromString(NestedLists(cMaxArchiveNesting));
    EXPECT_EQ(ok.list.Count(), 1);
    // Free the chain from the inside out.
    std::function<void(TPersistentObjectList&)> freeAll = [&](TPersistentObjectList& l) {
        for (int32_t i = 0; i < l.Count(); ++i)
            if (auto* inner = dynamic_cast<TPersistentObjectList*>(l.Item(i))) freeAll(*inner);
        l.FreeItems();
    };
    freeAll(ok.list);

    ListHolder tooDeep;
    EXPECT_THROW(tooDeep.list.LoadArchiveFromString(NestedLists(cMaxArchiveNesting + 1)), EFilerException);
    // Cleans up whatever a failed read may have left in the list, at any depth.
    freeAll(tooDeep.list);
    ListHolder hostile;
    // Far beyond the limit: the read must stop with an exception at the cap instead of recursing
    // once for each level.
    EXPECT_THROW(hostile.list.LoadArchiveFromString(NestedLists(100000)), EFilerException);
    freeAll(hostile.list);
}

TEST(PersistentObjectList, CreationCallbackSeesEachItemBeforeItReads) {
    ListHolder source;
    source.list.AddItem(NewTag(5));
    source.list.AddItem(NewTag(6));
    TTestWatchingList list;
    list.LoadArchiveFromString(source.list.SaveArchiveToString());
    // The source values are 5 and 6, so two zeros show that the callback ran for both items before
    // their content was read.
    EXPECT_EQ(list.valuesSeenAtCreation, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(dynamic_cast<TTestTag*>(list.Item(1))->value, 6);
    list.FreeItems();
}

TEST(PersistentObjectList, AssignCopiesItemsAndFreesTheOldOnes) {
    ListHolder source;
    source.list.AddItem(NewTag(4));
    source.list.AddItem(nullptr);
    TPersistentObjectList dest;
    auto* old = new TTestCounted();
    old->value = 77;
    dest.AddItem(old);
    // Cleared just before the call, so that the record holds only what Assign itself destroys.
    TTestCounted::freed.clear();
    dest.Assign(&source.list);
    EXPECT_EQ(TTestCounted::freed, std::vector<int32_t>{77});
    ASSERT_EQ(dest.Count(), 2);
    // A different object with the same value: the items are copied, so source and dest each own
    // theirs.
    EXPECT_NE(dest.Item(0), source.list.Item(0));
    EXPECT_EQ(dynamic_cast<TTestTag*>(dest.Item(0))->value, 4);
    EXPECT_EQ(dest.Item(1), nullptr);
    dest.FreeItems();
}

// ---------------------------------------------------------------------------------------------
// Object lists: list operations

TEST(PersistentObjectList, GrowsByItsDeltaAndChecksIndices) {
    TPersistentObjectList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.AddItem(nullptr), 0);
    // The first item brings room for 16. The next 15 fit, and the seventeenth raises the capacity
    // by another 16.
    EXPECT_EQ(list.Capacity(), 16);
    for (int i = 1; i < 16; ++i) list.AddItem(nullptr);
    EXPECT_EQ(list.Capacity(), 16);
    EXPECT_EQ(list.AddItem(nullptr), 16);
    EXPECT_EQ(list.Capacity(), 32);

    // The list holds 17 items at indices 0 to 16, so these are the nearest invalid indices on
    // either side.
    for (int32_t bad : {-1, 17}) {
        try {
            list.Item(bad);
            ADD_FAILURE() << bad;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), "Invalid list index");
        }
    }
    // Setting the slot just past the end is an error and does not append.
    EXPECT_THROW(list.SetItem(17, nullptr), EListError);
    // A capacity of 5 would be less than the 17 items held, which is refused as an assertion and
    // not as a list error.
    EXPECT_THROW(list.SetItemCapacity(5), EAssertionFailed);
    EXPECT_THROW(list.SetItemCount(-1), EAssertionFailed);
}

TEST(PersistentObjectList, SetItemCountEmptiesNewSlots) {
    TTestTag a;
    TPersistentObjectList list;
    list.AddItem(&a);
    list.AddItem(&a);
    // Shrinking drops the second reference without deleting the object, which is on the stack.
    // Growing again must then empty slot 1, not just reuse what its memory held.
    list.SetItemCount(1);
    list.SetItemCount(40);
    EXPECT_EQ(list.Count(), 40);
    // The capacity becomes exactly what was asked for and is not rounded up to a multiple of 16,
    // which would give 48.
    EXPECT_EQ(list.Capacity(), 40);
    EXPECT_EQ(list.Item(0), &a);
    EXPECT_EQ(list.Item(1), nullptr);  // the old reference does not come back
    EXPECT_EQ(list.Item(39), nullptr);
    list.ClearItems();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(PersistentObjectList, ClearForgetsAndFreeFreesFromLastToFirst) {
    TTestCounted::freed.clear();
    TPersistentObjectList list;
    for (int32_t v : {1, 2, 3}) {
        auto* c = new TTestCounted();
        c->value = v;
        list.AddItem(c);
    }
    // FreeItems has to pass over an empty slot, here the very first one it meets, since it works
    // from the end.
    list.AddItem(nullptr);
    list.FreeItems();
    EXPECT_EQ(TTestCounted::freed, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(list.Count(), 0);

    // Declared outside the inner block, so it outlives the list that borrows it. Its own
    // destruction, which records 9, comes only at the end of the test, after the count has been
    // checked.
    TTestCounted onStack;
    onStack.value = 9;
    {
        TPersistentObjectList borrowing;
        borrowing.AddItem(&onStack);
        // If this deleted the item, the count below would be 4 and a stack object would have been
        // freed.
        borrowing.ClearItems();
        borrowing.AddItem(&onStack);
    }  // destroying the list does not free its items
    EXPECT_EQ(TTestCounted::freed.size(), 3u);
}

TEST(PersistentObjectList, IsRegisteredForArchivesToName) {
    // Compares addresses: the lookup by name must return the class object itself, not an equal
    // one. This file does not register the class, yet nested lists depend on finding it.
    EXPECT_EQ(&FindClass("TPersistentObjectList"), &TPersistentObjectList::StaticClass());
}

}  // namespace
}  // namespace tovaro
