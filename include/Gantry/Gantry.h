// Everything an effect or host needs to use the library.
#ifndef GANTRY_GANTRY_H
#define GANTRY_GANTRY_H

#include "ARBHelperFields.h"
#include "ContextManager.h"
#include "ExportedFunctions.h"
#include "GLBuffer.h"
#include "GLContext.h"
#include "GLQueryObject.h"
#include "GLShader.h"
#include "GLTexture.h"
#include "Guid.h"
#include "Identities.h"
#include "Logging.h"
#include "Records.h"
#include "ResourceManager.h"
#include "Unknown.h"

#endif
