#pragma once
// A routing-element network (a forest of routing-element keys) written as
// text: one line "node <id> value <key> parent <id>" per live node, in id
// order (-1: a root). False when the file cannot be written.
#include "h/fom_forest.h"

#include <string>

bool hep_dump_re_network(const FOM::FOREST<int, int>* network, const std::string& file_name);
