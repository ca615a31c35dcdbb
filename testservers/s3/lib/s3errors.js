'use strict';
// S3-style error answers: status, code, message and the XML error document.

const crypto = require('crypto');

const ERRORS = {
  AccessDenied: [403, 'Access Denied'],
  InvalidAccessKeyId: [403, 'The AWS Access Key Id you provided does not exist in our records.'],
  SignatureDoesNotMatch: [403, 'The request signature we calculated does not match the signature you provided. ' +
    'Check your key and signing method.'],
  RequestTimeTooSkewed: [403, 'The difference between the request time and the current time is too large.'],
  AuthorizationHeaderMalformed: [400, 'The authorization header is malformed.'],
  InvalidRequest: [400, 'Invalid Request'],
  InvalidArgument: [400, 'Invalid Argument'],
  XAmzContentSHA256Mismatch: [400, "The provided 'x-amz-content-sha256' header does not match what was computed."],
  EntityTooLarge: [400, 'Your proposed upload exceeds the maximum allowed size'],
  NoSuchBucket: [404, 'The specified bucket does not exist'],
  NotImplemented: [501, 'A header you provided implies functionality that is not implemented'],
  InternalError: [500, 'We encountered an internal error. Please try again.'],
};

// Escapes text for an element's content.
function xmlEscape(text) {
  return String(text).replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' }[c]));
}

function newRequestId() {
  return crypto.randomBytes(8).toString('hex').toUpperCase();
}

function newHostId() {
  return crypto.randomBytes(48).toString('base64');
}

// An error to send back. detail is an ordered object of extra elements.
class S3Error extends Error {
  constructor(code, message, detail = {}) {
    const known = ERRORS[code] || ERRORS.InternalError;
    super(message || known[1]);
    this.code = code;
    this.status = known[0];
    this.detail = detail;
  }

  toXml(requestId, hostId) {
    const parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<Error>',
      `<Code>${xmlEscape(this.code)}</Code>`,
      `<Message>${xmlEscape(this.message)}</Message>`];
    for (const [name, value] of Object.entries(this.detail)) {
      parts.push(`<${name}>${xmlEscape(value)}</${name}>`);
    }
    parts.push(`<RequestId>${requestId}</RequestId><HostId>${xmlEscape(hostId)}</HostId></Error>`);
    return parts.join('');
  }
}

module.exports = { S3Error, xmlEscape, newRequestId, newHostId };
