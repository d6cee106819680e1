// paytable: maintains the tax-table file of the QUORBEL package on a full-screen text form.
#include "main/paytable_main.h"

int main(int argc, char** argv) { return paytableMain(argc, argv); }
