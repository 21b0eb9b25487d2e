/*
 * Tests turning graphs of linked objects into bytes and back. One serialize() per class serves
 * both directions: a segment made empty collects bytes, one made from bytes fills the same fields
 * in the same order. A new object is stored as its number, its class checksum and its fields; a
 * later pointer to it stores the number alone, and 0 stands for null. LEAF and NODE cover plain
 * pointers, which leave freeing to the test, while HOLDER covers owned, shared and back pointers.
 * Bad bytes are expected to throw and leave the caller's pointer null.
 */
#include "db_yem/yem_segment.h"
#include "yem_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

// A leaf value and a node that points at leaves and other nodes, sharing
// allowed. Nodes own nothing: the test frees what it made.
class LEAF : public YEM_VIRTUAL_OBJECT {
public:
    static const YEM_THUNK_INFO s_info;
    // The order of these calls is the stored layout; the fields have no names in the bytes, so
    // reading depends on the same order.
    void serialize(YEM_SEGMENT& s) override
    {
        s.stream(value);
        s.stream_chars(name);
        s.stream(flag);
        s.stream(count);
        s.stream(ratio);
    }
    const YEM_THUNK_INFO* yem_thunk_info() const override { return &s_info; }
    double value = 0;
    std::string name;
    bool flag = false;
    std::uint32_t count = 0;
    float ratio = 0;
};
// Ties the class to the checksum that stands for it in the bytes, and gives the reader the means
// to make an empty object before serialize() fills it.
const YEM_THUNK_INFO LEAF::s_info("LEAF", "TEST", [] { return static_cast<YEM_VIRTUAL_OBJECT*>(new LEAF); }, yem_class_probe<LEAF>);

class NODE : public YEM_VIRTUAL_OBJECT {
public:
    static const YEM_THUNK_INFO s_info;
    void serialize(YEM_SEGMENT& s) override
    {
        s.stream_enum(kind);
        s.stream_ptr(first);
        s.stream_ptr(second);
        s.stream_ptr(next);
        // Writing, n is the size passed in and the resize changes nothing. Reading, the vector is
        // empty and n is the stored count, so the resize makes room with null pointers for the
        // loop to fill. The loop variable must be a reference, or the pointers read would be lost.
        const std::uint32_t n = s.open_collection(static_cast<std::uint32_t>(leaves.size()));
        leaves.resize(n);
        for (LEAF*& leaf : leaves) s.stream_ptr(leaf);
        s.close_collection();
    }
    const YEM_THUNK_INFO* yem_thunk_info() const override { return &s_info; }
    enum KIND : int { PLAIN = 0, SPECIAL = 7 } kind = PLAIN;
    LEAF* first = nullptr;
    LEAF* second = nullptr;
    NODE* next = nullptr;
    std::vector<LEAF*> leaves;
};
const YEM_THUNK_INFO NODE::s_info("NODE", "TEST", [] { return static_cast<YEM_VIRTUAL_OBJECT*>(new NODE); }, yem_class_probe<NODE>);

// Gathers before deleting, because a leaf can be reached by several pointers and must be freed
// once; the set drops the repeats. The walk follows next until null, so the chain must not form a
// ring. A null node is fine.
void free_graph(NODE* node)
{
    std::set<YEM_VIRTUAL_OBJECT*> all;
    for (NODE* n = node; n != nullptr; n = n->next) {
        all.insert(n);
        all.insert(n->first);
        all.insert(n->second);
        all.insert(n->leaves.begin(), n->leaves.end());
    }
    all.erase(nullptr);
    for (YEM_VIRTUAL_OBJECT* o : all) delete o;
}

// Two nodes and two leaves. With next streamed before leaves, the objects are first met as head 1,
// shared 2, tail 3, other 4. So head->second and both non-null entries of head->leaves are stored
// as references to objects already written, and the last entry as null.
NODE* make_graph()
{
    auto* shared = new LEAF;
    shared->value = 2.5;
    shared->name = "shared";
    shared->flag = true;
    shared->count = 42;
    shared->ratio = 0.25f;
    auto* other = new LEAF;
    other->name = "other";
    auto* tail = new NODE;
    tail->first = other;
    auto* head = new NODE;
    head->kind = NODE::SPECIAL;
    head->first = shared;
    head->second = shared;
    head->next = tail;
    head->leaves = {other, shared, nullptr};
    return head;
}

// Gives the bare segment bytes, without the archive's file header, so tests can alter object
// numbers and checksums at known offsets: the root's number is in bytes 0 to 3, its class checksum
// in bytes 4 to 7.
std::vector<unsigned char> bytes_of(NODE* root)
{
    YEM_SEGMENT segment;
    segment.stream_ptr(root);
    return segment.get_bytes();
}

using YemSegmentTest = YemFolderTest;

} // namespace

TEST_F(YemSegmentTest, GraphsRoundTripWithSharedObjectsStoredOnce)
{
    NODE* original = make_graph();
    const YEM_ARCHIVE archive((m_folder / "graph").string());
    for (CLW_COMPRESSION_TYPE type : {CLW_COMPRESSION_NONE, CLW_COMPRESSION_LZMA}) {
        ASSERT_TRUE(yem_write_ptr(archive, "", "g", original, type == CLW_COMPRESSION_NONE ? -1 : 6, type));
        NODE* copy = nullptr;
        ASSERT_TRUE(yem_read_ptr(archive, "", "g", copy));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind, NODE::SPECIAL);
        ASSERT_NE(copy->first, nullptr);
        EXPECT_EQ(copy->first, copy->second); // one object, read back shared
        EXPECT_EQ(copy->first->value, 2.5);
        EXPECT_EQ(copy->first->name, "shared");
        EXPECT_TRUE(copy->first->flag);
        EXPECT_EQ(copy->first->count, 42u);
        EXPECT_EQ(copy->first->ratio, 0.25f);
        ASSERT_NE(copy->next, nullptr);
        ASSERT_EQ(copy->leaves.size(), 3u);
        // Sharing holds across nodes too: this leaf was made while reading the tail and is only
        // referred to from the head's collection.
        EXPECT_EQ(copy->leaves[0], copy->next->first);
        EXPECT_EQ(copy->leaves[1], copy->first);
        EXPECT_EQ(copy->leaves[2], nullptr);
        EXPECT_EQ(copy->next->next, nullptr);
        // Inside the loop, as each compression type reads a graph of its own.
        free_graph(copy);
    }
    free_graph(original);
}

TEST_F(YemSegmentTest, DamagedSegmentsMakeNothing)
{
    NODE* original = make_graph();
    const std::vector<unsigned char> good = bytes_of(original);
    free_graph(original);

    struct CASE {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<CASE> cases;
    // The cuts fall inside the root's number (1), one byte into its kind after the 8 bytes of
    // number and checksum (9), midway, and just before the last byte.
    for (std::size_t cut : {std::size_t(1), std::size_t(9), good.size() / 2, good.size() - 1})
        cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.begin() + cut)});
    std::vector<unsigned char> extra = good;
    // The graph itself is intact here, so the pointer reads well and it is finish() that must
    // object to the byte left over. The pointer is still expected to be null afterwards.
    extra.push_back(0);
    cases.push_back({"trailing byte", extra});
    std::vector<unsigned char> unknown = good;
    unknown[4] ^= 0xff; // the root's class checksum
    cases.push_back({"unknown class", unknown});
    std::vector<unsigned char> forward = good;
    // Changes the low byte of the root's number from 1 to 5, though nothing has been read yet and
    // the graph has only four objects.
    forward[0] = 5; // the root refers to an object not yet read
    cases.push_back({"forward reference", forward});
    // A collection count far beyond the bytes there.
    YEM_SEGMENT huge;
    NODE* node = nullptr;
    // Named variables because stream() takes its argument by reference, the same call being used
    // for reading. The bytes spell out a NODE by hand: number, checksum, kind, three null
    // pointers, then a count of 2147483647 with no entries behind it.
    std::uint32_t id = 1, checksum = NODE::s_info.get_checksum(), zero = 0, count = 0x7fffffff;
    std::int32_t kind = 0;
    huge.stream(id);
    huge.stream(checksum);
    huge.stream(kind);
    huge.stream(zero);
    huge.stream(zero);
    huge.stream(zero);
    huge.stream(count);
    cases.push_back({"huge count", huge.get_bytes()});
    // A chain of new nodes deeper than the cap.
    YEM_SEGMENT deep;
    // Each round writes a node up to its second pointer. The number written by the next round then
    // stands where next is read, so each node nests one level deeper than the one before.
    for (std::uint32_t i = 1; i <= YEM_SEGMENT::MAX_DEPTH + 5; ++i) {
        deep.stream(i);
        deep.stream(checksum);
        deep.stream(kind);
        deep.stream(zero);
        deep.stream(zero);
    }
    cases.push_back({"too deep", deep.get_bytes()});
    // A leaf where a node was stored.
    std::vector<unsigned char> wrong = good;
    std::uint32_t leaf_checksum = LEAF::s_info.get_checksum();
    // Unlike the flipped checksum above, this one names a known class, but not one that a NODE
    // pointer can hold.
    std::memcpy(wrong.data() + 4, &leaf_checksum, 4);
    cases.push_back({"other class", wrong});

    // A class the pointer does not expect is refused before one is made:
    // this one's constructor only works in a world of its own.
    struct TOUCHY : public YEM_VIRTUAL_OBJECT {
        // Throws a type other than YEM_DATABASE_EXCEPTION, so a reader that made the object before
        // checking its class would fail the EXPECT_THROW below.
        TOUCHY() { throw std::logic_error("made outside its world"); }
        void serialize(YEM_SEGMENT&) override {}
        const YEM_THUNK_INFO* yem_thunk_info() const override { return nullptr; }
    };
    static const YEM_THUNK_INFO touchy(
        "TOUCHY", "TEST", [] { return static_cast<YEM_VIRTUAL_OBJECT*>(new TOUCHY); }, yem_class_probe<TOUCHY>);
    std::vector<unsigned char> unexpected = good;
    std::uint32_t touchy_checksum = touchy.get_checksum();
    std::memcpy(unexpected.data() + 4, &touchy_checksum, 4);
    cases.push_back({"unexpected class", unexpected});

    // A class recorded without a maker (abstract) is never made.
    static const YEM_THUNK_INFO abstract("ABSTRACT_NODE", "TEST", nullptr);
    // Number and checksum are enough: the refusal has to come before any field is read.
    YEM_SEGMENT of_abstract;
    std::uint32_t abstract_checksum = abstract.get_checksum();
    id = 1;
    of_abstract.stream(id);
    of_abstract.stream(abstract_checksum);
    cases.push_back({"abstract class", of_abstract.get_bytes()});

    // All cases share one pointer. Checking it for null after each also means the next starts from
    // null.
    for (CASE& c : cases) {
        YEM_SEGMENT segment(c.bytes);
        EXPECT_THROW(
            {
                segment.stream_ptr(node);
                segment.finish();
            },
            YEM_DATABASE_EXCEPTION)
            << c.what;
        EXPECT_EQ(node, nullptr) << c.what;
    }

    const YEM_ARCHIVE archive((m_folder / "missing").string());
    // Leaves a non-null pointer to freed objects, so a null afterwards can only have been set by
    // the failed read, which must not look at what the pointer held.
    NODE* read = make_graph();
    free_graph(read);
    EXPECT_FALSE(yem_read_ptr(archive, "", "g", read));
    EXPECT_EQ(read, nullptr);
}

namespace {

// Owns one leaf and the next holder, shares a leaf, and refers back to an
// earlier holder.
class HOLDER : public YEM_VIRTUAL_OBJECT {
public:
    static const YEM_THUNK_INFO s_info;
    // Frees the chain of holders recursively through next. back is not deleted, since it points to
    // a holder that something else owns.
    ~HOLDER() override
    {
        delete own;
        delete next;
    }
    void serialize(YEM_SEGMENT& s) override
    {
        // The kind of call tells the segment who will own the object read. back comes before next,
        // so it can refer to holders already begun but not to the one that follows.
        s.stream_owned_ptr(own);
        s.stream_shared_ptr(shared);
        s.stream_ref_ptr(back);
        s.stream_owned_ptr(next);
    }
    const YEM_THUNK_INFO* yem_thunk_info() const override { return &s_info; }
    LEAF* own = nullptr;
    std::shared_ptr<LEAF> shared;
    HOLDER* back = nullptr;
    HOLDER* next = nullptr;
};
const YEM_THUNK_INFO HOLDER::s_info("HOLDER", "TEST", [] { return static_cast<YEM_VIRTUAL_OBJECT*>(new HOLDER); }, yem_class_probe<HOLDER>);

std::vector<unsigned char> bytes_of(HOLDER* root)
{
    YEM_SEGMENT segment;
    segment.stream_ptr(root);
    return segment.get_bytes();
}

} // namespace

TEST_F(YemSegmentTest, SharedPointersReadBackAsOneSharedObject)
{
    auto shared = std::make_shared<LEAF>();
    shared->name = "shared";
    HOLDER head;
    head.own = new LEAF;
    head.own->name = "head";
    head.shared = shared;
    head.next = new HOLDER;
    head.next->shared = shared;
    head.next->back = &head;
    std::weak_ptr<LEAF> watch;
    {
        // head and its copy don't share objects: the bytes are the only link between them.
        YEM_SEGMENT in(bytes_of(&head));
        HOLDER* read = nullptr;
        in.stream_ptr(read);
        in.finish();
        // Takes over only after finish() has accepted the segment; until then a refused read is
        // the segment's to clean up.
        const std::unique_ptr<HOLDER> copy(read);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->own, nullptr);
        EXPECT_EQ(copy->own->name, "head");
        ASSERT_NE(copy->next, nullptr);
        EXPECT_EQ(copy->next->own, nullptr);
        // The root is still being read when this reference to it is met, so an object must count
        // as known before its fields are complete.
        EXPECT_EQ(copy->next->back, copy.get());
        ASSERT_NE(copy->shared, nullptr);
        EXPECT_EQ(copy->shared->name, "shared");
        EXPECT_EQ(copy->next->shared, copy->shared);
        // One count for each of the two holders. The segment is still alive here, so it must not
        // keep a count of its own after finish().
        EXPECT_EQ(copy->shared.use_count(), 2);
        watch = copy->shared;
    }
    EXPECT_TRUE(watch.expired()); // freed with its last holder
}

// Pointers whose kinds contradict what an earlier pointer made of the object:
// refused, and nothing made survives (the sanitizer watches for leaks and
// double frees).
TEST_F(YemSegmentTest, PointersThatWouldMakeTwoOwnersAreRefused)
{
    // plant links the holders in a way that writing accepts and reading must refuse. In the first
    // case the leaf is object 2, owned by head; the next holder is object 3, and its own pointer
    // names 2 again, which would have both destructors delete it.
    struct CASE {
        const char* what;
        void (*plant)(HOLDER& head, LEAF* leaf);
    } cases[] = {
        {"owned twice", [](HOLDER& head, LEAF* leaf) { head.own = head.next->own = leaf; }},
        {"owned, then shared",
         [](HOLDER& head, LEAF* leaf) {
             head.own = leaf;
             // Built from an empty shared_ptr, this one points to the leaf without owning it, so
             // letting go of it never deletes the leaf, which lives on the stack.
             head.next->shared = std::shared_ptr<LEAF>(std::shared_ptr<LEAF>(), leaf);
         }},
        {"shared, then owned",
         [](HOLDER& head, LEAF* leaf) {
             head.shared = std::shared_ptr<LEAF>(std::shared_ptr<LEAF>(), leaf);
             head.next->own = leaf;
         }},
        {"a back reference to an object not yet read", [](HOLDER& head, LEAF*) { head.back = head.next; }},
    };
    for (const CASE& c : cases) {
        LEAF leaf;
        HOLDER head;
        head.next = new HOLDER;
        c.plant(head, &leaf);
        // Stands outside the EXPECT_THROW: the writer is expected to store the contradiction
        // without complaint.
        const std::vector<unsigned char> bytes = bytes_of(&head);
        // The planted pointers are not the holders' to free.
        head.own = head.next->own = nullptr;
        head.shared.reset();
        head.next->shared.reset();

        YEM_SEGMENT in(bytes);
        HOLDER* read = nullptr;
        EXPECT_THROW(
            {
                in.stream_ptr(read);
                in.finish();
            },
            YEM_DATABASE_EXCEPTION)
            << c.what;
        EXPECT_EQ(read, nullptr) << c.what;
    }
}
