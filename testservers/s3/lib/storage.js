'use strict';
// The storage engine (s3rver) behind a private Unix socket, and seeding of objects into it.
// Only the authenticating front server listens on TCP.

const fs = require('fs');
const http = require('http');
const path = require('path');
const S3rver = require('s3rver');

const CONTENT_TYPES = { '.json': 'application/json', '.txt': 'text/plain', '.xml': 'application/xml' };

// socketPath must lie in a directory only this process can reach.
async function startStorage(directory, bucketNames, socketPath) {
  const engine = new S3rver({
    silent: true,
    directory,
    vhostBuckets: false,
    configureBuckets: bucketNames.map((name) => ({ name })),
  });
  await engine.configureBuckets();
  engine.httpServer = await engine.listen(socketPath);
  return { engine, socketPath };
}

function listFiles(root) {
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) files.push(full);
    }
  };
  walk(root);
  return files.sort();
}

function putObject(socketPath, bucket, key, content) {
  const encodedKey = key.split('/').map(encodeURIComponent).join('/');
  const type = CONTENT_TYPES[path.extname(key).toLowerCase()] || 'application/octet-stream';
  return new Promise((resolve, reject) => {
    const req = http.request({
      socketPath, method: 'PUT', path: `/${bucket}/${encodedKey}`, agent: false,
      headers: { 'content-type': type, 'content-length': String(content.length) },
    }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? resolve()
        : reject(new Error(`seeding ${bucket}/${key} failed with HTTP ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(content);
  });
}

// Stores every file below dir in the bucket, keyed by its path relative to dir ('/' separated).
async function seedBucket(socketPath, bucket, dir) {
  const files = listFiles(dir);
  for (const file of files) {
    const key = path.relative(dir, file).split(path.sep).join('/');
    await putObject(socketPath, bucket, key, fs.readFileSync(file));
  }
  return files.length;
}

module.exports = { startStorage, seedBucket };
