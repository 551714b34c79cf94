// The team key on Node's web cryptography: what the app wraps, the store opens.
import { webcrypto } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import {
	fromBase64,
	makeTeamKey,
	toBase64,
	validIterations,
	WRAP_ITERATIONS,
	type CryptoDeps,
	type PublicTeamKey,
	type WrappedTeamKey
} from './team-key-crypto';
import { TeamKeyStore, WRONG_PASSPHRASE } from './team-key-store.svelte';

const subtle = webcrypto.subtle as unknown as SubtleCrypto;
const nodeCrypto: CryptoDeps = {
	subtle,
	random: (bytes) => webcrypto.getRandomValues(bytes)
};

/** Counts the derivations, so a refused count can be seen never to run one. */
function countingCrypto() {
	const derivations = { count: 0 };
	const counted = new Proxy(subtle, {
		get(target, name) {
			const value = Reflect.get(target, name) as unknown;
			if (typeof value !== 'function') return value;
			return (...args: unknown[]) => {
				if (name === 'deriveKey' || name === 'deriveBits') derivations.count++;
				return (value as (...a: unknown[]) => unknown).apply(target, args);
			};
		}
	});
	return { deps: { ...nodeCrypto, subtle: counted } as CryptoDeps, derivations };
}

/** A wrapping made the way another client might, with any iteration count. */
async function wrapAt(passphrase: string, iterations: number) {
	const pair = (await subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, [
		'deriveBits'
	])) as CryptoKeyPair;
	const pkcs8 = await subtle.exportKey('pkcs8', pair.privateKey);
	const salt = webcrypto.getRandomValues(new Uint8Array(16));
	const iv = webcrypto.getRandomValues(new Uint8Array(12));
	const material = await subtle.importKey(
		'raw',
		new TextEncoder().encode(passphrase.normalize('NFC')),
		'PBKDF2',
		false,
		['deriveKey']
	);
	const key = await subtle.deriveKey(
		{ name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
		material,
		{ name: 'AES-GCM', length: 256 },
		false,
		['encrypt']
	);
	const ct = new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv }, key, pkcs8));
	const jwk = await subtle.exportKey('jwk', pair.publicKey);
	return {
		wrapped: { salt: toBase64(salt), iv: toBase64(iv), ct: toBase64(ct), iterations },
		publicKey: { kty: 'EC', crv: 'P-256', x: String(jwk.x), y: String(jwk.y) }
	};
}

/** The server side: keeps what it is sent, answers what it keeps. */
function fakeServer(initial: { id: string; wrapped: unknown }[] = []) {
	const keys = [...initial];
	const publicKeys = new Map<string, PublicTeamKey>();
	let failCreate = false;
	return {
		keys,
		publicKeys,
		failNextCreate: () => (failCreate = true),
		api: {
			teamKeys: vi.fn(async () => keys.map((k) => ({ ...k }))),
			createTeamKey: vi.fn(async (publicKey: PublicTeamKey, wrapped: WrappedTeamKey) => {
				if (failCreate) {
					failCreate = false;
					throw Object.assign(new Error('offline'), { status: 503 });
				}
				const id = `tk-${keys.length + 1}`;
				keys.push({ id, wrapped });
				publicKeys.set(id, publicKey);
				return id;
			})
		}
	};
}

/** The unwrapped private key works: it derives the same secret as the other side. */
async function derivesWith(privateKey: CryptoKey, publicKey: PublicTeamKey): Promise<boolean> {
	const ecdh = { name: 'ECDH', namedCurve: 'P-256' };
	const other = (await subtle.generateKey(ecdh, true, ['deriveBits'])) as CryptoKeyPair;
	const teamPublic = await subtle.importKey('jwk', publicKey, ecdh, false, []);
	const ours = await subtle.deriveBits({ name: 'ECDH', public: other.publicKey }, privateKey, 256);
	const theirs = await subtle.deriveBits(
		{ name: 'ECDH', public: teamPublic },
		other.privateKey,
		256
	);
	return toBase64(new Uint8Array(ours)) === toBase64(new Uint8Array(theirs));
}

describe('making and opening a team key', () => {
	it('round trip: created, locked, unlocked with the same passphrase', async () => {
		const server = fakeServer();
		const store = new TeamKeyStore({ api: server.api, crypto: nodeCrypto });
		await store.create('correct horse battery');
		expect(store.exists).toBe(true);
		expect([...store.keys.keys()]).toEqual(['tk-1']);
		const sent = server.keys[0]!.wrapped as WrappedTeamKey;
		expect(sent.iterations).toBe(WRAP_ITERATIONS);
		expect(fromBase64(sent.salt)?.length).toBe(16);
		expect(fromBase64(sent.iv)?.length).toBe(12);
		expect(server.publicKeys.get('tk-1')).toEqual({
			kty: 'EC',
			crv: 'P-256',
			x: expect.any(String),
			y: expect.any(String)
		});

		store.lock();
		expect(store.unlocked).toBe(false);
		expect(store.exists).toBe(true);
		await store.unlock('correct horse battery');
		const key = store.key('tk-1')!;
		expect(key.extractable).toBe(false);
		expect(key.usages).toEqual(['deriveBits']);
		expect(await derivesWith(key, server.publicKeys.get('tk-1')!)).toBe(true);
		await expect(subtle.exportKey('pkcs8', key)).rejects.toThrow();
	}, 30_000);

	it('a key wrapped with another iteration count still opens', async () => {
		const made = await wrapAt('passphrase of the team', 1_000);
		const server = fakeServer([{ id: 'old', wrapped: made.wrapped }]);
		const store = new TeamKeyStore({ api: server.api, crypto: nodeCrypto });
		await store.unlock('passphrase of the team');
		expect(await derivesWith(store.key('old')!, made.publicKey)).toBe(true);
	});

	it('a precomposed and a decomposed accent derive the same key', async () => {
		const composed = 'perché la passphrase è lunga';
		const decomposed = composed.normalize('NFD');
		expect(decomposed).not.toBe(composed);
		const server = fakeServer();
		await new TeamKeyStore({ api: server.api, crypto: nodeCrypto }).create(composed);
		const other = new TeamKeyStore({ api: server.api, crypto: nodeCrypto });
		await other.unlock(decomposed);
		expect(other.unlocked).toBe(true);
	}, 30_000);

	it('opens only the keys the passphrase opens, and an unlock replaces what was held', async () => {
		const a = await wrapAt('first passphrase!', 1_000);
		const b = await wrapAt('second passphrase', 1_000);
		const server = fakeServer([
			{ id: 'a', wrapped: a.wrapped },
			{ id: 'b', wrapped: b.wrapped },
			{ id: 'a2', wrapped: (await wrapAt('first passphrase!', 2_000)).wrapped }
		]);
		const store = new TeamKeyStore({ api: server.api, crypto: nodeCrypto });
		await store.unlock('first passphrase!');
		expect([...store.keys.keys()]).toEqual(['a', 'a2']);
		await store.unlock('second passphrase');
		expect([...store.keys.keys()]).toEqual(['b']);
	});

	it('a passphrase that opens nothing fails and keeps the keys held', async () => {
		const a = await wrapAt('first passphrase!', 1_000);
		const server = fakeServer([{ id: 'a', wrapped: a.wrapped }]);
		const store = new TeamKeyStore({ api: server.api, crypto: nodeCrypto });
		await store.unlock('first passphrase!');
		await expect(store.unlock('not the one at all')).rejects.toThrow(WRONG_PASSPHRASE);
		expect([...store.keys.keys()]).toEqual(['a']);
	});

	it('a failed creation leaves the store as it was', async () => {
		const a = await wrapAt('first passphrase!', 1_000);
		const server = fakeServer([{ id: 'a', wrapped: a.wrapped }]);
		const store = new TeamKeyStore({ api: server.api, crypto: nodeCrypto });
		await store.unlock('first passphrase!');
		const held = store.keys;
		server.failNextCreate();
		await expect(store.create('a brand new passphrase')).rejects.toThrow('offline');
		expect(store.keys).toBe(held);
		expect(server.keys).toHaveLength(1);
	}, 30_000);
});

describe('stored records that do not open', () => {
	it.each([
		['zero', 0],
		['negative', -5],
		['fractional', 1000.5],
		['above the limit', 10_000_001],
		['the largest unsigned count', 4_294_967_295],
		['text', '600000'],
		['missing', undefined]
	])('an iteration count that is %s is refused without deriving', async (_name, iterations) => {
		const good = await wrapAt('first passphrase!', 1_000);
		const server = fakeServer([
			{ id: 'bad-count', wrapped: { ...good.wrapped, iterations } },
			{ id: 'fine', wrapped: good.wrapped }
		]);
		const { deps, derivations } = countingCrypto();
		const log = vi.fn();
		const store = new TeamKeyStore({ api: server.api, crypto: deps, log });
		await store.unlock('first passphrase!');
		expect([...store.keys.keys()]).toEqual(['fine']);
		// One derivation, the good key's; the refused one never ran.
		expect(derivations.count).toBe(1);
		expect(log).toHaveBeenCalledOnce();
		expect(log.mock.calls[0]![0]).toContain('bad-count');
		expect(log.mock.calls[0]![0]).not.toContain('first passphrase');
	});

	it.each([
		[1, true],
		[600_000, true],
		[10_000_000, true],
		[0, false],
		[10_000_001, false],
		[Number.NaN, false],
		[Infinity, false]
	])('the count %s is within the accepted range: %s', (count, ok) => {
		expect(validIterations(count)).toBe(ok);
	});

	it.each([
		['salt not base64', { salt: 'not base64!' }],
		['iv without padding', { iv: 'AAAAAAAAAAAAAAA' }],
		['ct missing', { ct: undefined }],
		['url-safe alphabet', { salt: '-_-_-_-_-_-_-_-_-_-_-w==' }],
		['wrapped not an object', null]
	])('%s: that key does not open', async (_name, change) => {
		const good = await wrapAt('first passphrase!', 1_000);
		const wrapped = change === null ? 'garbage' : { ...good.wrapped, ...change };
		const server = fakeServer([{ id: 'broken', wrapped }]);
		const store = new TeamKeyStore({ api: server.api, crypto: nodeCrypto, log: () => {} });
		await expect(store.unlock('first passphrase!')).rejects.toThrow(WRONG_PASSPHRASE);
		expect(store.unlocked).toBe(false);
	});

	it('an answer whose keys are not a list counts as none', async () => {
		const api = { teamKeys: async () => 'nope' as unknown as unknown[], createTeamKey: vi.fn() };
		const store = new TeamKeyStore({ api, crypto: nodeCrypto });
		await expect(store.unlock('first passphrase!')).rejects.toThrow(WRONG_PASSPHRASE);
		await store.check();
		expect(store.exists).toBe(false);
	});

	it('base64 is standard with padding only', () => {
		expect(fromBase64('AQID')).toEqual(new Uint8Array([1, 2, 3]));
		expect(fromBase64('AQI=')).toEqual(new Uint8Array([1, 2]));
		expect(fromBase64('AQ==')).toEqual(new Uint8Array([1]));
		expect(fromBase64('AQ')).toBeNull();
		expect(fromBase64('A Q==')).toBeNull();
		expect(toBase64(new Uint8Array([251, 255]))).toBe('+/8=');
	});
});

describe('check', () => {
	it('asks once, and a failure reaches the caller and leaves the answer unknown', async () => {
		const teamKeys = vi
			.fn()
			.mockRejectedValueOnce(new Error('quilo-api 500'))
			.mockResolvedValue([{ id: 'a', wrapped: {} }]);
		const store = new TeamKeyStore({
			api: { teamKeys, createTeamKey: vi.fn() },
			crypto: nodeCrypto
		});
		await expect(store.check()).rejects.toThrow('quilo-api 500');
		expect(store.exists).toBeNull();
		await store.check();
		await store.check();
		expect(store.exists).toBe(true);
		expect(teamKeys).toHaveBeenCalledTimes(2);
	});

	it('the made key is usable on Node as well', async () => {
		const made = await makeTeamKey(nodeCrypto, 'twelve chars!');
		expect(made.privateKey.extractable).toBe(false);
		expect(await derivesWith(made.privateKey, made.publicKey)).toBe(true);
	}, 30_000);
});
