// The oracle's pin factory: which kind of pin each input makes, frozen
// copies, and handing every pin back.
#include "pak_design_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/pak/pak_valid_veltrim_bcm_pin.h"
#include "vrl/pak/pak_valid_veltrim_hep_pin.h"
#include "vrl/pak/pak_valid_virtual_pin.h"

namespace {

using PakPinFactory = PAK_DESIGN_TEST;

// Labels used only by this test. The first three are told apart by the pin's own queries, the
// VALID_ ones by their concrete class.
enum KIND { HEP, BCM, VIRTUAL, VALID_HEP, VALID_BCM, VALID_VIRTUAL };

// Sorts a pin into one KIND. The valid classes are tried first because the queries further down
// return only plain kinds. A pin that matches nothing is still returned as VIRTUAL, but the
// expectation before it marks the test as failed.
KIND kind_of(const PAK_PIN* pin)
{
    if (dynamic_cast<const PAK_VALID_VELTRIM_HEP_PIN*>(pin)) return VALID_HEP;
    if (dynamic_cast<const PAK_VALID_VELTRIM_BCM_PIN*>(pin)) return VALID_BCM;
    if (dynamic_cast<const PAK_VALID_VIRTUAL_PIN*>(pin)) return VALID_VIRTUAL;
    if (pin->is_veltrim_bcm_pin() && pin->is_veltrim_pin()) return BCM;
    if (pin->is_veltrim_hep_pin()) return HEP;
    EXPECT_TRUE(pin->is_virtual_pin());
    return VIRTUAL;
}

// Each atom goes through both the plain and the valid factory call, which must agree on the kind
// and differ only in validity. The se_out rows show the flow switch alone turning a placed output
// from HEP to BCM, while se_in is BCM without it.
TEST_F(PakPinFactory, ChoosesTheKindOfPinFromTheAtomAndTheFlow)
{
    load("io_split");
    place("se_in", "IO_2A_0");     // input-only, on an I/O block of the configuration-bit model
    place("se_out", "IO_2A_4");    // output, on such a block
    place_on_logic_block("dqs");   // input-only, on a block of another type
    struct CASE {
        const char* atom; // null: no atom
        bool flow_switch;
        KIND plain;
        KIND valid;
    };
    const CASE cases[] = {
        {"se_in", false, BCM, VALID_BCM},
        {"se_in~ibuf", false, HEP, VALID_HEP}, // placed too, but a buffer is no input pin
        {"se_out", false, HEP, VALID_HEP},
        {"se_out", true, BCM, VALID_BCM},
        {"dqs", false, HEP, VALID_HEP},
        {"lvds_rx", false, HEP, VALID_HEP},    // unplaced
        {"bidir_io", true, HEP, VALID_HEP},    // unplaced
        {nullptr, false, VIRTUAL, VALID_VIRTUAL},
    };
    // Puts the buffer at se_in's own location, so that a HEP result for it cannot be put down to a
    // missing placement.
    atom("se_in~ibuf")->set_location(IO_ELEMENT, atom("se_in")->get_location_index());
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.atom ? c.atom : "no atom") + (c.flow_switch ? " with the flow switch" : ""));
        // The switch must be set before the oracle is made, because the flow is fixed at
        // construction. Resetting it straight afterwards leaves this oracle as it is and gives the
        // next case a clean start.
        if (c.flow_switch) cfg_set_on("enable_bcm_aiot");
        PAK_ORACLE oracle;
        cfg_reset_for_test();
        KRB_ATOM_NODE* on = c.atom ? atom(c.atom) : nullptr;
        PAK_PIN* plain = oracle.create_pak_pin(on);
        PAK_PIN* valid = oracle.create_valid_pak_pin(on);
        EXPECT_EQ(kind_of(plain), c.plain);
        EXPECT_EQ(kind_of(valid), c.valid);
        EXPECT_FALSE(plain->is_valid_pin());
        EXPECT_TRUE(valid->is_valid_pin());
        EXPECT_EQ(plain->get_oracle_object(), &oracle);
        // Both pins go back before the oracle leaves scope at the end of the pass; otherwise its
        // destructor would report them.
        oracle.destroy_pak_pin(plain);
        oracle.destroy_pak_pin(valid);
    }
}

// The oracle that makes a pin need not be the one that owns it: m_oracle does the work here, but
// the pins belong to owner.
TEST_F(PakPinFactory, PinsBelongToTheOwnerGiven)
{
    load("io_split");
    set_standard("se_in", DEV_IO_STANDARD_LVCMOS_1_8V);
    PAK_ORACLE owner;
    PAK_PIN* made = m_oracle->create_pak_pin(&owner, atom("se_in"));
    PAK_PIN* copy = m_oracle->create_pak_pin(&owner, static_cast<const PAK_PIN*>(made));
    PAK_PIN* empty = m_oracle->create_valid_pak_pin(&owner, nullptr);
    for (const PAK_PIN* p : {made, copy, empty}) EXPECT_EQ(p->get_oracle_object(), &owner);
    // Copying from a pin gives a virtual pin, even though the source was made from an atom.
    EXPECT_EQ(kind_of(copy), VIRTUAL);
    // The pins are returned to their owner, not to the oracle that made them.
    for (const PAK_PIN* p : {made, copy, empty}) owner.destroy_pak_pin(p);
    // Null means something different in each call: a null pin to copy is an internal error, a null
    // atom makes a virtual pin, and handing back null does nothing. The cast picks the copying
    // overload.
    EXPECT_EQ(pak_internal_error_of([&] { m_oracle->create_pak_pin(static_cast<const PAK_PIN*>(nullptr)); }),
              "pak_pin");
    EXPECT_NO_THROW(m_oracle->destroy_pak_pin(nullptr));
}

TEST_F(PakPinFactory, APinThatIsNotHandedBackIsReported)
{
    load("io_split");
    MSG_CAPTURE capture;
    // Raw storage again, so that the orphan's pointer to its oracle still refers to existing
    // memory after the destructor has run.
    alignas(PAK_ORACLE) unsigned char storage[sizeof(PAK_ORACLE)];
    auto* oracle = new (storage) PAK_ORACLE();
    oracle->destroy_pak_pin(oracle->create_pak_pin(atom("se_out")));
    oracle->destroy_pak_pin(oracle->create_pak_pin(static_cast<KRB_ATOM_NODE*>(nullptr)));
    // Three pins are made and two were handed back at once, so the report must count exactly 1.
    const PAK_PIN* orphan = oracle->create_valid_pak_pin(static_cast<KRB_ATOM_NODE*>(nullptr));
    EXPECT_NO_THROW(oracle->~PAK_ORACLE());
    EXPECT_TRUE(capture.has_debug("There are 1 pins belonging to this oracle that have not been destroyed"));
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_NE(msg_render(capture.messages.back()).find("There are orphaned I/O Oracle pins which have not been destroyed"),
              std::string::npos);
    // The first oracle's life is over and it can take no more calls, so a temporary one disposes
    // of the pin.
    PAK_ORACLE().destroy_pak_pin(orphan); // while the first oracle's storage still exists
}

} // namespace
