import { createCipheriv, createECDH, hkdfSync, randomBytes } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { open, passphraseProblem, readTeamKey, seal, type TeamKey } from './sealing';

const CONTENT = { url: 'https://panel.test', username: 'anna', password: 'p4ss «é»', notes: '' };

async function teamKey(id = 'k1'): Promise<{ key: TeamKey; privateKey: CryptoKey }> {
	const pair = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, [
		'deriveBits'
	])) as CryptoKeyPair;
	const { x, y } = await crypto.subtle.exportKey('jwk', pair.publicKey);
	return {
		key: { id, publicKey: { kty: 'EC', crv: 'P-256', x: x!, y: y! } },
		privateKey: pair.privateKey
	};
}

/** Sealing written against Node's own primitives, as a second implementation. */
function nodeSeal(content: object, label: string, key: TeamKey) {
	const ecdh = createECDH('prime256v1');
	ecdh.generateKeys();
	const pub = Buffer.concat([
		Buffer.from([4]),
		Buffer.from(key.publicKey.x, 'base64url'),
		Buffer.from(key.publicKey.y, 'base64url')
	]);
	const shared = ecdh.computeSecret(pub);
	const aesKey = Buffer.from(
		hkdfSync('sha256', shared, Buffer.alloc(32), 'quilo-credentials-v1', 32)
	);
	const iv = randomBytes(12);
	const cipher = createCipheriv('aes-256-gcm', aesKey, iv);
	cipher.setAAD(Buffer.from(`${key.id}\n${label}`));
	const ct = Buffer.concat([
		cipher.update(JSON.stringify(content)),
		cipher.final(),
		cipher.getAuthTag()
	]);
	const point = ecdh.getPublicKey();
	return {
		v: 1,
		epk: {
			kty: 'EC',
			crv: 'P-256',
			x: point.subarray(1, 33).toString('base64url'),
			y: point.subarray(33).toString('base64url')
		},
		iv: iv.toString('base64'),
		ct: ct.toString('base64')
	};
}

describe('sealed credentials', () => {
	it('round trip; empty fields stay empty strings', async () => {
		const { key, privateKey } = await teamKey();
		const sealed = await seal(CONTENT, 'Hosting', key);
		expect(Object.keys(sealed)).toEqual(['v', 'epk', 'iv', 'ct']);
		expect(Object.keys(sealed.epk)).toEqual(['kty', 'crv', 'x', 'y']);
		const keys = new Map([[key.id, privateKey]]);
		expect(await open({ label: 'Hosting', keyId: 'k1', sealed }, keys)).toEqual(CONTENT);
	});

	it('a changed label or key id does not open', async () => {
		const { key, privateKey } = await teamKey();
		const sealed = await seal(CONTENT, 'Hosting', key);
		const keys = new Map([
			['k1', privateKey],
			['k2', privateKey]
		]);
		expect(await open({ label: 'Hosting!', keyId: 'k1', sealed }, keys)).toBeNull();
		expect(await open({ label: 'Hosting', keyId: 'k2', sealed }, keys)).toBeNull();
	});

	it('two team keys: each credential opens with the key its id names, not with the other', async () => {
		const one = await teamKey('one');
		const two = await teamKey('two');
		const a = await seal(CONTENT, 'A', one.key);
		const b = await seal(CONTENT, 'B', two.key);
		const both = new Map([
			['one', one.privateKey],
			['two', two.privateKey]
		]);
		expect(await open({ label: 'A', keyId: 'one', sealed: a }, both)).toEqual(CONTENT);
		expect(await open({ label: 'B', keyId: 'two', sealed: b }, both)).toEqual(CONTENT);
		expect(
			await open({ label: 'B', keyId: 'two', sealed: b }, new Map([['one', one.privateKey]]))
		).toBeNull();
		expect(
			await open({ label: 'B', keyId: 'two', sealed: b }, new Map([['two', one.privateKey]]))
		).toBeNull();
	});

	it('a fresh one-time key and IV every time', async () => {
		const { key } = await teamKey();
		const a = await seal(CONTENT, 'L', key);
		const b = await seal(CONTENT, 'L', key);
		expect(a.epk.x).not.toBe(b.epk.x);
		expect(a.iv).not.toBe(b.iv);
		expect(a.ct).not.toBe(b.ct);
	});

	it('a record sealed with Node’s own crypto opens', async () => {
		const { key, privateKey } = await teamKey();
		const sealed = nodeSeal({ url: 'u', password: 'p' }, 'Dominio', key);
		expect(
			await open({ label: 'Dominio', keyId: 'k1', sealed }, new Map([['k1', privateKey]]))
		).toEqual({
			url: 'u',
			username: '',
			password: 'p',
			notes: ''
		});
	});

	it.each([
		['wrong version', (s: Record<string, unknown>) => ({ ...s, v: 2 })],
		['missing epk', (s: Record<string, unknown>) => ({ ...s, epk: undefined })],
		[
			'epk with another curve',
			(s: Record<string, unknown>) => ({ ...s, epk: { ...(s.epk as object), crv: 'P-384' } })
		],
		['iv not base64', (s: Record<string, unknown>) => ({ ...s, iv: '***' })],
		['iv of the wrong length', (s: Record<string, unknown>) => ({ ...s, iv: 'AAAA' })],
		['ct not base64', (s: Record<string, unknown>) => ({ ...s, ct: 'not base64!' })],
		[
			'ct changed',
			// Always another first character: one ciphertext in 64 already starts with "A".
			(s: Record<string, unknown>) => {
				const ct = s.ct as string;
				return { ...s, ct: `${ct[0] === 'A' ? 'B' : 'A'}${ct.slice(1)}` };
			}
		],
		['not an object', () => 'sealed'],
		['null', () => null]
	])('a record of the wrong shape gives nothing, never an exception: %s', async (_n, change) => {
		const { key, privateKey } = await teamKey();
		const sealed = (await seal(CONTENT, 'L', key)) as unknown as Record<string, unknown>;
		await expect(
			open({ label: 'L', keyId: 'k1', sealed: change(sealed) }, new Map([['k1', privateKey]]))
		).resolves.toBeNull();
	});

	it.each([
		[{ id: 'k', publicKey: { kty: 'EC', crv: 'P-256', x: 'AA', y: 'BB' } }, true],
		[{ id: 7, publicKey: { kty: 'EC', crv: 'P-256', x: 'AA', y: 'BB' } }, true],
		[{ id: 'k', publicKey: { kty: 'RSA', n: 'x' } }, false],
		[{ id: 'k' }, false],
		[{ publicKey: { kty: 'EC', crv: 'P-256', x: 'AA', y: 'BB' } }, false],
		[null, false]
	])('a team-key answer without a usable key counts as none %#', (answer, usable) => {
		expect(readTeamKey(answer) !== null).toBe(usable);
	});

	it.each([
		['short1short', 'short1short', 'tooShort'],
		['twelve chars', 'twelve chars', null],
		['twelve chars', 'twelve charz', 'mismatch'],
		['', '', 'tooShort']
	])('passphrase %j', (a, b, want) => {
		expect(passphraseProblem(a, b)).toBe(want);
	});
});
