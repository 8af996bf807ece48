// Runs the Khronos glTF validator on one .glb or .gltf file (a .gltf's
// buffers are read from beside it) and prints its counts and messages.
// Exit code 0 when it reports no error and no warning, 1 when it does,
// 2 when it cannot run. The validator comes from the npm cache that
// scripts/setup.sh fills.
//   node validate_gltf.js FILE

'use strict';
const fs = require('fs');
const path = require('path');

const moduleDir = process.env.PRELUNE_NODE_MODULES ||
    path.join(__dirname, '..', '..', '.cache', 'npm', 'node_modules');

function main() {
  const file = process.argv[2];
  if (!file) {
    console.error('usage: node validate_gltf.js FILE');
    return Promise.resolve(2);
  }
  let validator;
  try {
    validator = require(path.join(moduleDir, 'gltf-validator'));
  } catch (e) {
    console.error('gltf-validator not found in ' + moduleDir + ': run bash scripts/setup.sh');
    return Promise.resolve(2);
  }
  const bytes = new Uint8Array(fs.readFileSync(file));
  return validator.validateBytes(bytes, {
    uri: path.basename(file),
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
        if (err) reject(err.toString()); else resolve(new Uint8Array(data));
      });
    }),
  }).then((report) => {
    const issues = report.issues;
    console.log('errors ' + issues.numErrors + ' warnings ' + issues.numWarnings +
                ' infos ' + issues.numInfos + ' hints ' + issues.numHints);
    for (const message of issues.messages) {
      console.log(message.severity + ' ' + message.code + ' ' + (message.pointer || '') + ' ' +
                  message.message);
    }
    return issues.numErrors === 0 && issues.numWarnings === 0 ? 0 : 1;
  }, (failure) => {
    console.error(String(failure));
    return 2;
  });
}

main().then((code) => { process.exitCode = code; });
