/*
 * Keeps the one core state unnamed outside, behind its accessor.
 */
#include "ofCoreState.h"

namespace {
ofCoreState state;
}

ofCoreState& ofGetCoreState() { return state; }
