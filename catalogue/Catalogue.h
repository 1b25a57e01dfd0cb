// The instantiation catalogue as game modules see it: every instantiation the host carries,
// declared `extern template`, so that a game module that includes this header links against the
// host's compiled code instead of compiling its own.
//
// The families and the C++ types they map onto are listed in catalogue/CatalogueTypes.h; the
// lists themselves are in catalogue/instantiations/, one header per family, each named after
// the host module that carries it. A game module that uses an instantiation outside these lists
// compiles it itself, as it would without this header.
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "catalogue/instantiations/Collections.h"
#include "catalogue/instantiations/Delegates.h"
#include "catalogue/instantiations/Engine.h"
#include "catalogue/instantiations/Json.h"
#include "catalogue/instantiations/Memory.h"
#include "catalogue/instantiations/Protobuf.h"
#include "catalogue/instantiations/Queries.h"
#include "catalogue/instantiations/Tasks.h"
#include "catalogue/instantiations/Text.h"

#define CATALOGUE_EXPLICIT extern template
CATALOGUE_SEQUENCES()
CATALOGUE_ALL_MAPS()
CATALOGUE_COMPARERS()
CATALOGUE_DELEGATE_SHAPES(CATALOGUE_DELEGATE_ENTRY)
CATALOGUE_MEMORY()
CATALOGUE_QUERIES()
CATALOGUE_TEXT()
CATALOGUE_TASKS()
CATALOGUE_ENGINE()
CATALOGUE_JSON()
CATALOGUE_PROTOBUF()
#undef CATALOGUE_EXPLICIT
