// Nobody but the page the host started for reaches it: every request needs the run's
// token, first in the address, then as the cookie it is turned into.
import assert from "node:assert/strict";
import http from "node:http";
import { test } from "node:test";
import { testHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };

const COOKIE = "corvantix-token";

function get(url, headers = {}) {
  return fetch(url, { headers, redirect: "manual" });
}

// The status of a WebSocket upgrade request, without a WebSocket client.
function upgradeStatus(origin, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request(`${origin}/__corvantix/socket`, {
      headers: {
        Connection: "Upgrade",
        Upgrade: "websocket",
        "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
        ...headers,
      },
    });
    request.on("upgrade", (response, socket) => {
      socket.destroy();
      resolve(response.statusCode);
    });
    request.on("response", (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on("error", reject);
    request.end();
  });
}

test("requests without the token are refused with 403", GUARD, async () => {
  const host = testHost();
  const wrong = host.token.replace(/.$/, (c) => (c === "0" ? "1" : "0"));
  const refused = [
    `${host.origin}/`,
    `${host.origin}/index.html`,
    `${host.origin}/__corvantix/bridge.js`,
    `${host.origin}/?token=${wrong}`,
    `${host.origin}/?token=`,
  ];
  for (const url of refused) {
    assert.equal((await get(url)).status, 403, url);
  }
  assert.equal((await get(`${host.origin}/`, { Cookie: `${COOKIE}=${wrong}` })).status, 403);
  assert.equal(await upgradeStatus(host.origin, { Origin: host.origin }), 403);
});

test("the token becomes a strict, script-proof cookie that opens everything", GUARD, async () => {
  const host = testHost();
  const first = await get(host.url);
  assert.equal(first.status, 303);
  assert.equal(first.headers.get("location"), "/");
  const cookie = first.headers.get("set-cookie");
  assert.equal(cookie, `${COOKIE}=${host.token}; Path=/; HttpOnly; SameSite=Strict`);

  const jar = { Cookie: `${COOKIE}=${host.token}` };
  const pageResponse = await get(`${host.origin}/`, jar);
  assert.equal(pageResponse.status, 200);
  const html = await pageResponse.text();
  assert.match(html, /<script src="\/__corvantix\/bridge\.js"><\/script><script type="module"/);
  assert.doesNotMatch(html, /<script>/, "no inline script");
  const script = await get(`${host.origin}/__corvantix/bridge.js`, jar);
  assert.equal(script.status, 200);
  assert.equal(script.headers.get("content-type"), "text/javascript");

  assert.equal(await upgradeStatus(host.origin, { ...jar, Origin: host.origin }), 101);
  // A page of another origin cannot open the bridge, cookie or not.
  assert.equal(await upgradeStatus(host.origin, { ...jar, Origin: "http://localhost:1" }), 403);
  assert.equal(await upgradeStatus(host.origin, jar), 403);
});
