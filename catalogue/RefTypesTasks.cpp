#include "catalogue/RefTypes.h"
