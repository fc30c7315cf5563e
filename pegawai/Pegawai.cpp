// The record is defined whole in its header; this unit also proves that the header stands alone.
#include "Pegawai.h"
