// graph_dump: lists a routing graph file (header, offsets, records, speeds, turns).
//
//   graph_dump FILE

#include "graph_dump.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: graph_dump FILE\n";
        return 2;
    }
    return graph_builder::dumpGraph(argv[1], std::cout) ? 0 : 1;
}
