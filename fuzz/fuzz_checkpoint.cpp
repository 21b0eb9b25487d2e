// The readers of the fitter's checkpoint segments over any bytes: the atom
// netlist, the hierarchy namespace and the routing package each give an
// object or a refusal, never a crash or a leak.
#include "fuzz_support.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "db_kuf/kuf_yem_item.h"
#include "db_zal/zal_namespace.h"

#include <memory>
#include <vector>

namespace {

template <typename T>
void read_as(const std::vector<unsigned char>& bytes)
{
    try {
        YEM_SEGMENT segment(bytes);
        KUF_YEM_ITEM<T>* item = nullptr;
        segment.stream_ptr(item);
        segment.finish();
        std::unique_ptr<KUF_YEM_ITEM<T>> holder(item);
    } catch (const YEM_DATABASE_EXCEPTION&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    const std::vector<unsigned char> bytes(data, data + size);
    read_as<KRB_ATOM_NETLIST>(bytes);
    read_as<ZAL_NAMESPACE>(bytes);
    read_as<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>(bytes);
    return 0;
}
