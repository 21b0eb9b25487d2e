#pragma once
// Location constraints of the fitter main library. Before any constraint is
// checked the running fitter tells the library about itself: its flow, the
// compile, its user region list and its interface. None of them is owned.
class BOXAL_BURIN_REGION_LIST;
class BOXAL_INTERFACE;
class CMP_FACADE;

class BOXAL_LOCATION_CONSTRAINT {
public:
    static void set_fitter_environment(int flow, CMP_FACADE* cmp, BOXAL_BURIN_REGION_LIST* regions,
                                       BOXAL_INTERFACE* fitter);
    static int get_fitter_flow();
    static CMP_FACADE* get_cmp();
    static BOXAL_BURIN_REGION_LIST* get_region_list();
    static BOXAL_INTERFACE* get_fitter_interface();
};
