// Scene files: one JSON document per scene that places objects and sets
// their components' fields by name.
//
//   {
//     "objects": [
//       { "name": "playerbody", "tag": "Player", "layer": 8, "active": true,
//         "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//         "components": [
//           { "type": "Rigidbody", "mass": 1, "isKinematic": true },
//           { "type": "BoxCollider", "size": [0.5, 0.5, 0.5] },
//           { "type": "Box", "countdownpanel": "Canvas/countdown", "enabled": true }
//         ],
//         "children": [ ... ] }
//     ],
//     "templates": [ { "name": "dart", ... } ]
//   }
//
// Only "name" is required. Object references are paths from a top-level
// object ("Canvas/countdown"); "template:dart" names a template (copied at
// run time, never live itself). A component reference names the object that
// carries the component. Every problem is reported with the file, the object
// path, the component and the field; a scene with problems is not loaded.
#pragma once

#include "platform/core/handle.h"

#include <string>
#include <vector>

namespace platform {

class World;

struct SceneBuild {
    std::vector<ObjectId> roots;  // in the building state until activated
    std::vector<ObjectId> templates;
    std::vector<std::string> errors;  // empty when the scene is good
};

// Creates the scene's objects and templates. On any error nothing of the
// scene is left behind.
SceneBuild buildScene(World& world, const std::string& fileLabel, const std::string& jsonText);

}  // namespace platform
