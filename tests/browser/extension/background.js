'use strict';
// Plays the 1C web client's part towards the KorvanePOSChr host: starts it
// through native messaging, speaks its message vocabulary through a whole
// card-payment session and reports every message, in both directions, to
// the test that launched the browser. The test writes config.json (its
// report address, the host's name, the values to use, frame sequences for
// the reassembly of long messages) and the long values to write and read
// back, a file each, next to this file and makes every assertion; this
// script only plays the session and stops at the first thing that goes
// wrong.

// How long one request may wait for its answer; the test bounds the run.
const REPLY_TIMEOUT_MS = 30000;

// Message types of the host's vocabulary.
const HELLO = 0, HELLO_REPLY = 1, CALL_METHOD = 2, CALL_RESULT = 3, DESCRIBE = 4, DESCRIPTION = 5;
const DISPOSE = 10, ERROR_REPLY = 11, QUIT = 12, CALLBACK = 15, CHUNK = 17;
const REPLIES = new Set([HELLO_REPLY, CALL_RESULT, DESCRIPTION, ERROR_REPLY]);

// Reports leave one after another, numbered, so the test reads them in the
// order they were made.
let reportUrl = null;
let reportSeq = 0;
let reporting = Promise.resolve();

function report(event, data) {
  const body = JSON.stringify({seq: reportSeq++, event, data});
  reporting = reporting.then(() => fetch(reportUrl, {method: 'POST', body}).then(() => {}, () => {}));
  return reporting;
}

// Long messages from the host come as messageChunk pieces numbered 1 to
// count, all under the query_id of the long message; their texts, joined in
// order, are the message's JSON text. A piece whose own message is still too
// long for one frame comes as pieces the same way, under the same query_id,
// in place of that piece, and so on down. So each query_id has a stack of
// open levels: a piece continues the innermost level when it is that level's
// next one, a piece numbered 1 otherwise opens a level inside it, and
// anything else was not sent by a host that splits this way.
// A host that runs out of memory part way through a long reply sends no
// more of its pieces but the error reply, under the same query_id; an
// answer to the query, whole or error, means its pieces will never come, so
// it closes that query_id's open levels, or the next long message under the
// same query_id would be taken for a level inside the lost one. A callback
// answers nothing and says nothing of any pieces: its id is numbered after
// its query's, so the levels under that id, if any, belong to another
// message.
class LongMessages {
  // `deliver` gets each whole message; `assembled` hears of each level as
  // it is made up.
  constructor(deliver, assembled) {
    this.deliver = deliver;
    this.assembled = assembled;
    this.open = new Map();  // query_id -> levels {count, chunks}, outermost first
  }

  take(message) {
    if (message.type !== CHUNK) {
      if (REPLIES.has(message.type)) this.open.delete(message.query_id);
      this.deliver(message);
      return;
    }
    const id = message.query_id;
    const levels = this.open.get(id) || [];
    const inner = levels[levels.length - 1];
    const text = typeof message.chunk === 'string';
    if (text && inner && message.num === inner.chunks.length + 1 && message.count === inner.count) {
      inner.chunks.push(message.chunk);
    } else if (text && message.num === 1 && Number.isInteger(message.count) && message.count >= 1) {
      levels.push({count: message.count, chunks: [message.chunk]});
      this.open.set(id, levels);
    } else {
      throw new Error('stray chunk ' + message.num + '/' + message.count + ' of ' + id);
    }

    const level = levels[levels.length - 1];
    if (level.chunks.length < level.count) return;
    levels.pop();
    if (levels.length === 0) this.open.delete(id);
    const whole = JSON.parse(level.chunks.join(''));
    this.assembled({count: level.count, message: whole});
    // A level opened inside another stands for one piece of that other.
    if (levels.length !== 0 && (whole.type !== CHUNK || whole.query_id !== id)) {
      throw new Error('a nested level of ' + id + ' makes up no chunk of it');
    }
    this.take(whole);
  }
}

class HostConnection {
  constructor(name) {
    this.inbox = [];
    this.wake = null;
    this.ended = null;
    this.failure = null;
    this.longMessages = new LongMessages((message) => {
      this.inbox.push(message);
      this.notify();
    }, (level) => report('assembled', level));
    this.port = chrome.runtime.connectNative(name);
    this.port.onMessage.addListener((message) => {
      report('received', message);
      try {
        this.longMessages.take(message);
      } catch (error) {
        this.failure = error;
        this.notify();
      }
    });
    this.port.onDisconnect.addListener(() => {
      const error = chrome.runtime.lastError;
      this.ended = error ? error.message : 'disconnected';
      report('disconnected', this.ended);
      this.notify();
    });
  }

  notify() {
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  }

  send(message) {
    report('sent', message);
    this.port.postMessage(message);
  }

  async next() {
    const deadline = Date.now() + REPLY_TIMEOUT_MS;
    while (this.inbox.length === 0) {
      if (this.failure !== null) throw this.failure;
      if (this.ended !== null) throw new Error('the host went away: ' + this.ended);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('no message from the host in time');
      await new Promise((resolve) => {
        this.wake = resolve;
        setTimeout(resolve, left);
      });
    }
    return this.inbox.shift();
  }

  // Sends a request and collects what it causes: the callbacks, then the
  // one reply that ends it.
  async request(message) {
    this.send(message);
    const callbacks = [];
    for (;;) {
      const received = await this.next();
      if (REPLIES.has(received.type)) return {reply: received, callbacks};
      if (received.type === CALLBACK) {
        callbacks.push(received);
        continue;
      }
      throw new Error('unexpected message of type ' + received.type);
    }
  }

  // The host ends on quit and closes its output, which disconnects the port.
  async disconnection() {
    const deadline = Date.now() + REPLY_TIMEOUT_MS;
    while (this.ended === null) {
      if (this.inbox.length !== 0) throw new Error('a message after quit');
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('the host did not end after quit');
      await new Promise((resolve) => {
        this.wake = resolve;
        setTimeout(resolve, left);
      });
    }
  }
}

function expectType(answer, type, what) {
  if (answer.reply.type !== type) {
    throw new Error(what + ': expected a message of type ' + type + ', got ' + JSON.stringify(answer.reply));
  }
  return answer.reply;
}

async function session(config) {
  const host = new HostConnection(config.hostName);
  let queryId = 0;
  const call = (objectId, method, params) =>
    host.request({type: CALL_METHOD, cls_id: objectId, method, params, query_id: ++queryId});
  const result = async (objectId, method, params) =>
    expectType(await call(objectId, method, params), CALL_RESULT, method);

  expectType(await host.request({type: HELLO, version: config.clientVersion, userAgent: navigator.userAgent}),
             HELLO_REPLY, 'hello');
  const service = expectType(await host.request({type: DESCRIBE, query_id: ++queryId}), DESCRIPTION,
                             'describeObject').cls_id;

  // Loading announces the library's classes: the driver's, only.
  const loaded = await result(service, 'loadAddIn', [config.location, config.addInName]);
  const classes = loaded.retVal.classes_name;
  if (!Array.isArray(classes) || classes.length !== 1) throw new Error('loadAddIn: ' + JSON.stringify(loaded));
  const site = (await result(service, 'createInstance', [classes[0]])).retVal.cls_id;

  // The driver's own methods go through the site's "callExt":
  // [method name, arguments...], and come back with the arguments as the
  // method left them.
  const driver = async (method, ...args) => result(site, 'callExt', [method, ...args]);

  for (const [name, value] of config.settings) await driver('SetParameter', name, value);
  await driver('SetParameter', ...config.mistypedSetting);
  expectType(await call(site, 'callExt', [config.missingMethod]), ERROR_REPLY, config.missingMethod);

  const device = (await driver('Open', '')).params[1];
  // Without a merchant number: device, card number, amount, receipt
  // number, RRN, authorisation code, slip, and the unused eighth.
  const pay = (amount) => driver('PayByPaymentCard', device, '', amount, '', '', '', '', '');
  await pay(config.amount);
  await pay(config.refusedAmount);
  await driver('GetLastError', '');
  await driver('Settlement', device, '');
  await result(site, 'getPropertyValue', [config.resultProperty]);

  // Values whose replies, escaped by the host, are far beyond the 1 MiB
  // that one message from a native host may carry.
  for (const file of config.longTexts) {
    const longText = await (await fetch(chrome.runtime.getURL(file))).text();
    await result(site, 'setPropertyValue', [config.longTextProperty, longText]);
    await result(site, 'getPropertyValue', [config.longTextProperty]);
  }

  await driver('Close', device);
  await result(site, 'done', []);

  // Nothing answers these; a describeObject after them shows that the
  // host went on and that nothing else came first.
  host.send({type: DISPOSE, cls_id: site});
  host.send({type: CALL_METHOD, cls_id: site, method: 'callExt', params: ['GetVersion'], query_id: ++queryId});
  expectType(await host.request({type: DESCRIBE, query_id: ++queryId}), DESCRIPTION, 'describeObject');

  host.send({type: QUIT});
  await host.disconnection();
}

// Feeds each of the test's frame sequences to a reassembly of its own and
// tells what came of it: the whole messages, and the refusal that stopped it.
function reassemble(sequences) {
  return sequences.map((frames) => {
    const outcome = {messages: []};
    const longMessages = new LongMessages((message) => outcome.messages.push(message), () => {});
    try {
      for (const frame of frames) longMessages.take(frame);
    } catch (error) {
      outcome.refusal = String(error.message);
    }
    return outcome;
  });
}

async function main() {
  const config = await (await fetch(chrome.runtime.getURL('config.json'))).json();
  reportUrl = config.reportUrl;
  report('started', {userAgent: navigator.userAgent});
  try {
    report('reassembled', reassemble(config.frameSequences));
    await session(config);
    await report('finished', null);
  } catch (error) {
    await report('failed', String(error && error.stack ? error.stack : error));
  }
}

main();
