// The binding layer: everything a class of the module needs.
#pragma once

#include "python/bind/binder.hpp"
#include "python/bind/borrow.hpp"
#include "python/bind/boundary_fault.hpp"
#include "python/bind/call.hpp"
#include "python/bind/class.hpp"
#include "python/bind/convert.hpp"
#include "python/bind/deferred_release.hpp"
#include "python/bind/frame.hpp"
#include "python/bind/members.hpp"
#include "python/bind/module_exceptions.hpp"
#include "python/bind/once.hpp"
#include "python/bind/once_flag.hpp"
#include "python/bind/pyerr.hpp"
#include "python/bind/ref.hpp"
#include "python/bind/signature.hpp"
