// The updater in the real app against a release host on the address the test
// configuration names (http://localhost:8787/updater.json), with packages
// signed here with the test release key. The app runs from a copy of its
// executable, which a refused update must leave as it was. (A valid install and
// the restart into it are shown by the native updater suite.)
import assert from 'node:assert/strict';
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { chmod, copyFile, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { callInPage, startApp } from './lib/app.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const testKey = JSON.parse(
	await readFile(join(root, 'app-context', 'release-test-signing-key.json'), 'utf8')
);
const privateKey = createPrivateKey(testKey.ed25519_private_key_pem);

// The minisign signature file for `data` (prehashed form), as one base64 text.
function minisign(
	data,
	{ keyId = testKey.key_id, comment = 'timestamp:1700000000\tfile:quilo', badGlobal = false } = {}
) {
	const digest = createHash('blake2b512').update(data).digest();
	const signature = sign(null, digest, privateKey);
	const line = Buffer.concat([Buffer.from('ED'), Buffer.from(keyId, 'hex'), signature]).toString(
		'base64'
	);
	const globalSignature = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
	if (badGlobal) globalSignature[10] ^= 1;
	const global = globalSignature.toString('base64');
	const file = `untrusted comment: signature from the test key\n${line}\ntrusted comment: ${comment}\n${global}\n`;
	return Buffer.from(file).toString('base64');
}

let app;
let binary;
let binaryFolder;
let release;
let manifest;
let served;

before(async () => {
	binaryFolder = await mkdtemp(join(tmpdir(), 'quilo-e2e-bin-'));
	binary = join(binaryFolder, 'quilo');
	await copyFile(process.env.QUILO_APP, binary);
	await chmod(binary, 0o755);
	release = createServer((request, response) => {
		if (request.url.startsWith('/updater.json')) {
			response.writeHead(200, { 'Content-Type': 'application/json' });
			response.end(JSON.stringify(manifest));
		} else {
			response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
			response.end(served);
		}
	});
	await new Promise((resolve) => release.listen(8787, 'localhost', resolve));
	manifest = { version: '0.0.1' };
	process.env.QUILO_APP = binary;
	app = await startApp();
});
after(async () => {
	await app?.stop().catch(() => {});
	await new Promise((resolve) => release?.close(resolve));
	await rm(binaryFolder, { recursive: true, force: true });
});

// download_and_install from the page with a channel collecting the events.
async function install(step) {
	const answer = await app.session.run(step, async () => {
		const events = [];
		const id = window.__QUILO_IPC__.register((text) => events.push(JSON.parse(text)));
		const response = await fetch(
			`ipc://localhost/${encodeURIComponent('plugin:updater|download_and_install')}`,
			{
				method: 'POST',
				headers: { 'Content-Type': 'application/json' },
				body: JSON.stringify({ onEvent: `__CHANNEL__:${id}` })
			}
		);
		return { status: response.status, text: await response.text(), events };
	});
	return answer.value;
}

test('unsigned and mis-signed updates are refused and the executable stays as it was', async () => {
	const original = await readFile(binary);
	const script = '#!/bin/sh\necho new version\n';
	const entry = (signature) => ({
		version: '99.0.0',
		notes: 'New things.',
		pub_date: '2026-12-16T09:00:00Z',
		platforms: {
			'linux-x86_64': { url: 'http://localhost:8787/quilo-99', ...(signature ? { signature } : {}) }
		}
	});

	const refusals = [
		[
			'a tampered package',
			entry(minisign(script)),
			`${script}# extra\n`,
			"the update's signature is not valid: the signature does not match the data"
		],
		[
			'another key id',
			entry(minisign(script, { keyId: '0000000000000000' })),
			script,
			"the update's signature is not valid: the signature was made with another key"
		],
		[
			'a bad trusted-comment signature',
			entry(minisign(script, { badGlobal: true })),
			script,
			"the update's signature is not valid: the trusted comment's signature does not match"
		]
	];
	for (const [name, offered, package_, error] of refusals) {
		manifest = offered;
		served = package_;
		const offer = await callInPage(app.session, `check (${name})`, 'plugin:updater|check', {});
		assert.equal(offer.status, 200, JSON.stringify(offer));
		assert.equal(offer.json.version, '99.0.0');
		const answer = await install(`install ${name}`);
		assert.equal(answer.status, 400, name);
		assert.equal(answer.text, error, name);
		assert.deepEqual(await readFile(binary), original, `${name} left the executable as it was`);
	}

	manifest = entry(undefined);
	const unsigned = await callInPage(
		app.session,
		'check an unsigned manifest',
		'plugin:updater|check',
		{}
	);
	assert.equal(unsigned.text, 'the update for linux-x86_64 is not signed');
	assert.equal(
		(await install('install after the unsigned check')).text,
		'no update to install: check for one first'
	);
	assert.deepEqual(await readFile(binary), original);
});
