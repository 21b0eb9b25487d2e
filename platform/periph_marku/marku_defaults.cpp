/*
 * Supplies the default answers a periphery placer needs about atoms, their allowed locations,
 * timing freshness and paired ids. Placement limits come from maps keyed by atom id (locked gids,
 * locked regions, added boxes) and from the user's location assignment, which is read again on
 * each query; region_of combines them, locks first. The may_lock methods only ask, the lock
 * methods record without asking, and the try_lock methods ask and then record. The netlist's
 * change count shows when the atom index or the prepared timing has gone stale. User coordinates
 * are resolved through the current device, so without one they constrain nothing.
 */
#include "periph_marku/marku_defaults.h"

#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_narv/narv_translator.h"
#include "db_zal/zal_option.h"
#include "kfm_fio/fio_atomic_file.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

// The classes only declare these destructors; dropping a definition here would leave derived
// classes with an unresolved symbol at link time.
MARKU_LOCATION_CONSTRAINTS::~MARKU_LOCATION_CONSTRAINTS() = default;
MARKU_NETLIST_UTILS::~MARKU_NETLIST_UTILS() = default;
MARKU_TIMING::~MARKU_TIMING() = default;
MARKU_SIDECLK_NETLIST_FIXER::~MARKU_SIDECLK_NETLIST_FIXER() = default;

// Looks the id up in an index that is built on first use and rebuilt after the netlist changes.
// Null means either no netlist or an unknown id.
KRB_ATOM_NODE* MARKU_DEFAULT_NETLIST_UTILS::get_atom(int atom_id)
{
    const KRB_ATOM_NETLIST* netlist = m_netlist ? m_netlist() : nullptr;
    if (netlist == nullptr) return nullptr;
    // Both the netlist and its count are compared, because two netlists can have equal counts.
    // With an index made at count 7, a netlist now at 8 causes a full rebuild before the lookup,
    // so stored pointers from before the edit aren't handed out.
    if (netlist != m_indexed || netlist->get_change_count() != m_indexed_change) {
        m_by_id.clear();
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) m_by_id.emplace(atom->get_id(), atom);
        m_indexed = netlist;
        m_indexed_change = netlist->get_change_count();
    }
    auto it = m_by_id.find(atom_id);
    return it == m_by_id.end() ? nullptr : it->second;
}

std::string MARKU_DEFAULT_NETLIST_UTILS::get_atom_name(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr ? atom->get_string_hpath() : std::string();
}

ZAL_INSTANCE_NAME* MARKU_DEFAULT_NETLIST_UTILS::get_instance_name(int atom_id)
{
    KRB_ATOM_NODE* atom = get_atom(atom_id);
    return atom != nullptr ? atom->get_instance_name() : nullptr;
}

int MARKU_DEFAULT_NETLIST_UTILS::get_unique_pin_id(const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr ? static_cast<int>(oterm->get_instance_name_id()) : -1;
}

// Writes one line per atom, its id, a space and its hierarchical path. A missing netlist or empty
// name is refused before the file object is made, and success is reported only if the final commit
// succeeds.
bool MARKU_DEFAULT_NETLIST_UTILS::dump_atom_netlist(const std::string& file_name)
{
    const KRB_ATOM_NETLIST* netlist = m_netlist ? m_netlist() : nullptr;
    if (netlist == nullptr || file_name.empty()) return false;
    FIO_ATOMIC_FILE file(file_name);
    if (!file.open()) return false;
    std::ostream& out = file.stream();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        out << atom->get_id() << ' ' << atom->get_string_hpath() << '\n';
    return file.commit();
}

// The value is meant for equality checks: MARKU_DEFAULT_TIMING stores it and later compares it
// with a new one. Without a netlist it is 0.
unsigned long long MARKU_DEFAULT_NETLIST_UTILS::get_netlist_cookie()
{
    const KRB_ATOM_NETLIST* netlist = m_netlist ? m_netlist() : nullptr;
    return netlist != nullptr ? netlist->get_change_count() : 0;
}

bool MARKU_DEFAULT_NETLIST_UTILS::insert_atom(KRB_ATOM_NODE* atom, bool)
{
    KRB_ATOM_NETLIST* netlist = m_netlist ? m_netlist() : nullptr;
    if (netlist == nullptr || atom == nullptr) return false;
    netlist->add_node(atom, true);
    return true;
}

// Has three outcomes: nothing found, found but not exact (a region or a bank), and found and exact
// (a single point). Callers test the two flags before they use the coordinates, and each early
// return hands back the untouched default.
MARKU_DEFAULT_LOCATION_CONSTRAINTS::USER_LOCATION
MARKU_DEFAULT_LOCATION_CONSTRAINTS::user_location(const KRB_ATOM_NODE* atom) const
{
    USER_LOCATION user;
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    const ZAL_OPTION* option = name != nullptr ? ZAL_LOCATION_OPTION::get_option(name, true) : nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (option == nullptr || device == nullptr) return user;
    const NARV_TRANSLATOR* translator = narv_get_translator(device->get_part_enum());
    NARV_LOCATION location;
    // An unreadable text constrains nothing here; the fitter reports it.
    if (translator == nullptr || translator->translate_location(option->get_value_str(), location) != NARV_STATUS_OK)
        return user;
    user.found = true;
    // An I/O bank ("IOBANK_2A") is a region of pads, not one place.
    user.exact = location.type == NARV_LOCATION_POINT && location.element != DEV_ELEMENT_IO_BANK;
    // For an I/O bank, x is not a column: region_of passes it to bank_location as the bank's
    // index.
    user.element = location.element;
    user.x = location.first.get_x();
    user.y = location.first.get_y();
    // The third coordinate is read in the sense the device's translator gives it; location_of and
    // may_lock_atom_to_gid must use the same sense when they turn z back into a gid.
    user.z = location.first.get_coordinate(translator->get_third_coordinate_enum());
    user.x2 = location.second.get_x();
    user.y2 = location.second.get_y();
    return user;
}

ZUD_LOCATION* MARKU_DEFAULT_LOCATION_CONSTRAINTS::location_of_gid(unsigned gid) const
{
    if (m_zud_device == nullptr || gid == NONE) return nullptr;
    return m_zud_device->get_location_by_payload(static_cast<long long>(gid));
}

// Null passes straight through, so callers can wrap a lookup that may fail. With no matching
// descendant, or with two or more, the choice would be arbitrary and the location is returned as
// it was.
ZUD_LOCATION* MARKU_DEFAULT_LOCATION_CONSTRAINTS::narrowed_to(ZUD_LOCATION* location, ZUD_SYMBOL symbol)
{
    // A location that holds exactly one location of the cell's type (an
    // I/O block and its pad) stands for that one.
    if (location == nullptr || symbol.is_null() || location->type() == symbol) return location;
    std::vector<ZUD_LOCATION*> below;
    location->get_descendants(below, symbol);
    return below.size() == 1 ? below.front() : location;
}

ZUD_LOCATION* MARKU_DEFAULT_LOCATION_CONSTRAINTS::location_of(const USER_LOCATION& user) const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (!user.exact || die == nullptr) return nullptr;
    const NARV_TRANSLATOR* translator = narv_get_translator(device->get_part_enum());
    DEV_LOCATION at(user.x, user.y, translator ? translator->get_third_coordinate_enum() : DEV_LOCATION_SUB_LOC, user.z);
    return location_of_gid(die->get_global_id(at, user.element));
}

// Goes from index to name to location: id 2 takes the third bank name of the pad data and returns
// the IO_BANK location with that name. An id out of range, or a name no location carries, gives
// null.
ZUD_LOCATION* marku_bank_location(ZUD_DEVICE* zud_device, int bank_id)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
    if (zud_device == nullptr || pads == nullptr || !pads->is_valid_vec_string_enum(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES))
        return nullptr;
    const std::vector<std::string>& names = pads->get_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES);
    if (bank_id < 0 || bank_id >= static_cast<int>(names.size())) return nullptr;
    for (ZUD_LOCATION* bank : zud_device->get_locations(ZUD_SYMBOL::use("IO_BANK")))
        if (bank->name() == names[bank_id]) return bank;
    return nullptr;
}

ZUD_LOCATION* MARKU_DEFAULT_LOCATION_CONSTRAINTS::bank_location(int bank_id) const
{
    return marku_bank_location(m_zud_device, bank_id);
}

// Sources are tried in a fixed order: locked gid, locked region, user bank, exact user location,
// and last the boxes. The first that applies decides, so a lock overrides whatever the user
// assigned.
void MARKU_DEFAULT_LOCATION_CONSTRAINTS::region_of(const KRB_ATOM_NODE* atom, ZUD_SYMBOL symbol,
                                                   ZUD_REGION_CONSTRAINT& region) const
{
    if (atom == nullptr) {
        region = ZUD_REGION_CONSTRAINT();
        return;
    }
    auto locked = m_locked_gid.find(atom->get_id());
    if (locked != m_locked_gid.end()) {
        // A locked gid that has no location on the device does not end the search; the next
        // sources are tried.
        if (ZUD_LOCATION* l = narrowed_to(location_of_gid(locked->second), symbol)) {
            region = ZUD_REGION_CONSTRAINT(l, symbol, "locked by the periphery placement");
            return;
        }
    }
    auto locked_region = m_locked_region.find(atom->get_id());
    if (locked_region != m_locked_region.end()) {
        region = locked_region->second;
        return;
    }
    const USER_LOCATION user = user_location(atom);
    if (user.found && user.element == DEV_ELEMENT_IO_BANK) {
        // The bank's own location: the placer keeps the atom among its pads.
        region = ZUD_REGION_CONSTRAINT();
        if (ZUD_LOCATION* bank = bank_location(user.x)) region = ZUD_REGION_CONSTRAINT(bank, symbol, "location assignment");
        return;
    }
    if (user.exact) {
        if (ZUD_LOCATION* l = narrowed_to(location_of(user), symbol)) {
            region = ZUD_REGION_CONSTRAINT(l, symbol, "location assignment");
            return;
        }
    }
    std::vector<ZUD_BBOX> boxes;
    if (user.found && !user.exact) boxes.emplace_back(user.x, user.y, user.x2, user.y2);
    auto added = m_boxes.find(atom->get_id());
    if (added != m_boxes.end()) {
        // With no user rectangle the added boxes are taken as they are, since intersecting them
        // with an empty list would leave nothing.
        if (boxes.empty()) {
            boxes = added->second;
        } else {
            std::vector<ZUD_BBOX> both;
            // Added boxes are alternatives, so each is cut with the user's rectangle and the
            // pieces are collected. A user rectangle (0,0)-(10,10) with added boxes (5,5)-(20,20)
            // and (8,0)-(9,3) gives (5,5)-(10,10) and (8,0)-(9,3).
            for (const ZUD_BBOX& b : added->second) {
                std::vector<ZUD_BBOX> cut = ZUD_BBOX::intersect(boxes, b);
                both.insert(both.end(), cut.begin(), cut.end());
            }
            boxes = std::move(both);
        }
    }
    // An empty list can mean that the user's rectangle and the added boxes don't overlap, which is
    // not the same as having no constraint. The unconstrained default is therefore used only if
    // neither source had anything to say.
    if (!boxes.empty() || (user.found && !user.exact) || added != m_boxes.end())
        region = ZUD_REGION_CONSTRAINT(std::move(boxes), "location assignment");
    else
        region = ZUD_REGION_CONSTRAINT();
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_cell_region_constraint(const ZUD_CELL* cell,
                                                                    ZUD_REGION_CONSTRAINT& region)
{
    // The cell's payload is the id of its atom, and a negative one means there is no atom to ask
    // about. On these returns, and when the id is unknown, the caller's region stays as it was.
    if (cell == nullptr || cell->payload() < 0 || m_netlist == nullptr) return;
    const KRB_ATOM_NODE* atom = m_netlist->get_atom(static_cast<int>(cell->payload()));
    if (atom != nullptr) region_of(atom, cell->type(), region);
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_atom_region_constraint(const KRB_ATOM_NODE* atom,
                                                                    ZUD_REGION_CONSTRAINT& region)
{
    // The null symbol turns narrowing off, so the region names the locked or assigned location
    // itself. A null atom resets the region to unconstrained.
    region_of(atom, ZUD_SYMBOL::NULL_VALUE, region);
}

// Reports only boxes given through add; locks and user assignments are not reflected. Without any,
// one huge box stands for "anywhere", so the list is not empty.
void MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_allowed_bboxes(std::vector<ZUD_BBOX>& boxes, const KRB_ATOM_NODE* atom)
{
    boxes.clear();
    auto added = atom != nullptr ? m_boxes.find(atom->get_id()) : m_boxes.end();
    if (added != m_boxes.end())
        boxes = added->second;
    else
        boxes.push_back(ZUD_BBOX::huge_box());
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::clear_zrg_constraint(KRB_ATOM_NODE* atom)
{
    if (atom != nullptr) m_boxes.erase(atom->get_id());
}

ZUD_LOCATION* MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_previous_location(const ZUD_CELL* cell)
{
    if (cell == nullptr) return nullptr;
    // Earlier placements are keyed by cell name, unlike the other maps here, which use the atom
    // id.
    auto it = m_previous.find(cell->name());
    return it == m_previous.end() ? nullptr : location_of_gid(it->second);
}

unsigned MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_locked_gid(const KRB_ATOM_NODE* atom) const
{
    auto it = atom != nullptr ? m_locked_gid.find(atom->get_id()) : m_locked_gid.end();
    return it == m_locked_gid.end() ? NONE : it->second;
}

// A null atom or NONE asks for nothing and is accepted. Otherwise an existing gid lock decides
// alone: an atom locked to 4242 may be locked to 4242 again but not to 17. Only an unlocked atom
// is checked against the user's assignment.
bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::may_lock_atom_to_gid(const KRB_ATOM_NODE* atom, unsigned gid)
{
    if (atom == nullptr || gid == NONE) return true;
    const unsigned locked = get_locked_gid(atom);
    if (locked != NONE) return locked == gid;
    // An exact user location admits only its own gid.
    const USER_LOCATION user = user_location(atom);
    if (!user.exact) return true;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    // Without die data the user's coordinates can't be compared with the gid, so the lock is not
    // refused.
    if (die == nullptr) return true;
    const NARV_TRANSLATOR* translator = narv_get_translator(device->get_part_enum());
    DEV_LOCATION at(user.x, user.y, translator ? translator->get_third_coordinate_enum() : DEV_LOCATION_SUB_LOC, user.z);
    const unsigned user_gid = die->get_global_id(at, user.element);
    if (user_gid == gid) return true;
    // The user named a block that holds the gid's element: same coordinates.
    DEV_LOCATION there;
    // Applies only when the named element has no gid of its own at those coordinates. A user
    // location at x 3, y 5 then admits any gid located at 3, 5, whatever its third coordinate.
    return user_gid == DEV_ILLEGAL_GLOBAL_ID && die->get_location(gid, there) && there.get_x() == user.x &&
           there.get_y() == user.y;
}

bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::may_lock_atom_to_region_constraint(const KRB_ATOM_NODE* atom,
                                                                            const ZUD_REGION_CONSTRAINT& region)
{
    if (atom == nullptr || region.is_unconstrained()) return true;
    // A region whose location has a payload is really a request for one gid and follows the gid
    // rules. Any other region is accepted only while the atom has no gid lock.
    // lock_atom_to_region_constraint makes the same split and has to stay in step.
    if (region.location() != nullptr && region.location()->payload() >= 0)
        return may_lock_atom_to_gid(atom, static_cast<unsigned>(region.location()->payload()));
    return get_locked_gid(atom) == NONE;
}

// Replaces an earlier lock without asking; callers that must respect one go through
// try_lock_atom_to_gid.
void MARKU_DEFAULT_LOCATION_CONSTRAINTS::lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid)
{
    if (atom != nullptr && gid != NONE) m_locked_gid[atom->get_id()] = gid;
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::lock_atom_to_region_constraint(KRB_ATOM_NODE* atom,
                                                                        const ZUD_REGION_CONSTRAINT& region)
{
    if (atom == nullptr || region.is_unconstrained()) return;
    if (region.location() != nullptr && region.location()->payload() >= 0)
        lock_atom_to_gid(atom, static_cast<unsigned>(region.location()->payload()));
    else
        m_locked_region[atom->get_id()] = region;
}

bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::try_lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid)
{
    // True means the request was not refused. For a null atom or NONE that is also the answer,
    // though nothing is recorded.
    if (!may_lock_atom_to_gid(atom, gid)) return false;
    lock_atom_to_gid(atom, gid);
    return true;
}

bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::release_periphery_lock(KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    // Both erasures run before the results are combined; written directly inside the ||
    // expression, a released gid would skip the region's erase.
    const bool gid = m_locked_gid.erase(atom->get_id()) > 0;
    const bool region = m_locked_region.erase(atom->get_id()) > 0;
    return gid || region;
}

bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::try_lock_atom_to_region_constraint(KRB_ATOM_NODE* atom,
                                                                            const ZUD_REGION_CONSTRAINT& region, int)
{
    if (!may_lock_atom_to_region_constraint(atom, region)) return false;
    lock_atom_to_region_constraint(atom, region);
    return true;
}

// A pin names its I/O block; the pad atom itself is locked at the block's
// pad leaf.
void marku_pad_leaf_of_io_block(const KRB_ATOM_NODE* atom, int& x, int& y, int& sub_location,
                                DEV_ELEMENT_ENUM& element)
{
    // The element is tested first because get_user_hard_location may pass a null atom, but then
    // with the invalid element, so the atom is not dereferenced.
    if (element != DEV_ELEMENT_IO || !atom->is_io_pad()) return;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
    if (die == nullptr || pads == nullptr) return;
    const NARV_TRANSLATOR* translator = narv_get_translator(device->get_part_enum());
    const DEV_LOCATION_ENUM third = translator != nullptr ? translator->get_third_coordinate_enum() : DEV_LOCATION_SUB_LOC;
    const DEV_PAD* pad = pads->get_pad_by_global_id(die->get_global_id(DEV_LOCATION(x, y, third, sub_location), element));
    DEV_LOCATION leaf;
    if (pad == nullptr || !die->get_location(pads->get_pad_leaf_global_id(pad->get_id()), leaf)) return;
    // The outputs are changed only after each lookup has succeeded, so the caller gets either the
    // complete pad leaf or its original block, not a mixture.
    x = leaf.get_x();
    y = leaf.get_y();
    sub_location = leaf.get_coordinate(third);
    element = DEV_ELEMENT_IO_PAD;
}

bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::has_user_hard_constraint(const KRB_ATOM_NODE* atom)
{
    // True for rectangles and banks as well as points; is_user_hard_constraint_exact is the
    // narrower question.
    return user_location(atom).found;
}

bool MARKU_DEFAULT_LOCATION_CONSTRAINTS::is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom)
{
    return user_location(atom).exact;
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_user_hard_location(const KRB_ATOM_NODE* atom, int& x, int& y,
                                                                int& sub_location, DEV_ELEMENT_ENUM& element)
{
    const USER_LOCATION user = user_location(atom);
    // A rectangle or bank has no single place, so it gives -1 coordinates and the invalid element,
    // just as no assignment does.
    x = user.exact ? user.x : -1;
    y = user.exact ? user.y : -1;
    sub_location = user.exact ? user.z : -1;
    element = user.exact ? user.element : DEV_ELEMENT_INVALID;
    marku_pad_leaf_of_io_block(atom, x, y, sub_location, element);
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::get_eplace_location(std::pair<int, int>& location, const KRB_ATOM_NODE* atom)
{
    location = atom != nullptr ? atom->get_eplace_location() : std::pair<int, int>(-1, -1);
}

void MARKU_DEFAULT_LOCATION_CONSTRAINTS::add(const KRB_ATOM_NODE* atom, const ZUD_BBOX& box)
{
    // Boxes accumulate as alternatives. An invalid box is dropped before the map is touched, so it
    // can't create an empty entry that region_of would take for a constraint.
    if (atom != nullptr && box.is_valid()) m_boxes[atom->get_id()].push_back(box);
}

// Runs no analysis and ignores both flags; it only remembers the netlist state that timing is now
// said to match.
void MARKU_DEFAULT_TIMING::prepare_timing(bool, bool)
{
    m_prepared = true;
    m_cookie = m_netlist != nullptr ? m_netlist->get_netlist_cookie() : 0;
}

bool MARKU_DEFAULT_TIMING::timing_reflects_netlist()
{
    // Prepared at cookie 7, this stays true until the netlist answers something else, say 8, and
    // then false until prepare_timing runs again. With no netlist helper, having been prepared is
    // enough.
    return m_prepared && (m_netlist == nullptr || m_netlist->get_netlist_cookie() == m_cookie);
}

// Searches by the first id only. The output may be null when just the existence matters, and it
// keeps its value if no pair is found.
bool MARKU_DEFAULT_SIDECLK_NETLIST_FIXER::find_pair(int first, int* second)
{
    auto it = m_pairs.find(first);
    if (it == m_pairs.end()) return false;
    if (second != nullptr) *second = it->second;
    return true;
}
