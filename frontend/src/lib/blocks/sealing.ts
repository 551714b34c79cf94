// Sealed credentials: a client seals a credential for the staff's public team
// key (a one-time ECDH P-256 key, HKDF-SHA-256, AES-GCM 256 with the key id
// and the label as associated data); a staff member opens it with the team's
// private key. Only the platform's Web Crypto does the cryptography.
import { fromBase64, toBase64 } from '$lib/console/team-key-crypto';
import { isRecord } from './types';

export interface PublicJwk {
	kty: 'EC';
	crv: 'P-256';
	x: string;
	y: string;
}

export interface SealedRecord {
	v: 1;
	epk: PublicJwk;
	iv: string;
	ct: string;
}

export interface Content {
	url: string;
	username: string;
	password: string;
	notes: string;
}

export interface TeamKey {
	id: string;
	publicKey: PublicJwk;
}

const INFO = new TextEncoder().encode('quilo-credentials-v1');
const SALT = new Uint8Array(32);
const B64URL = /^[A-Za-z0-9_-]+$/;

/** A public key of exactly the expected shape, or null. */
export function readPublicJwk(value: unknown): PublicJwk | null {
	if (!isRecord(value) || value.kty !== 'EC' || value.crv !== 'P-256') return null;
	if (typeof value.x !== 'string' || typeof value.y !== 'string') return null;
	if (!B64URL.test(value.x) || !B64URL.test(value.y)) return null;
	return { kty: 'EC', crv: 'P-256', x: value.x, y: value.y };
}

/** The team key of the answer, or null when it has no usable public key. */
export function readTeamKey(value: unknown): TeamKey | null {
	if (!isRecord(value)) return null;
	const id =
		typeof value.id === 'string' ? value.id : typeof value.id === 'number' ? String(value.id) : '';
	const publicKey = readPublicJwk(value.publicKey);
	return id && publicKey ? { id, publicKey } : null;
}

/** A sealed record of the expected shape, or null. */
export function readSealed(value: unknown): SealedRecord | null {
	if (!isRecord(value) || value.v !== 1) return null;
	const epk = readPublicJwk(value.epk);
	if (!epk || typeof value.iv !== 'string' || typeof value.ct !== 'string') return null;
	const iv = fromBase64(value.iv);
	const ct = fromBase64(value.ct);
	if (!iv || iv.length !== 12 || !ct || ct.length < 16) return null;
	return { v: 1, epk, iv: value.iv, ct: value.ct };
}

const associated = (keyId: string, label: string) => new TextEncoder().encode(`${keyId}\n${label}`);

const importPublic = (jwk: PublicJwk) =>
	crypto.subtle.importKey(
		'jwk',
		{ ...jwk, ext: true },
		{ name: 'ECDH', namedCurve: 'P-256' },
		false,
		[]
	);

/** The AES-GCM key of a message from one side's private key and the other side's public key. */
async function messageKey(privateKey: CryptoKey, publicKey: CryptoKey): Promise<CryptoKey> {
	const shared = await crypto.subtle.deriveBits(
		{ name: 'ECDH', public: publicKey },
		privateKey,
		256
	);
	const base = await crypto.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
	return crypto.subtle.deriveKey(
		{ name: 'HKDF', hash: 'SHA-256', salt: SALT, info: INFO },
		base,
		{ name: 'AES-GCM', length: 256 },
		false,
		['encrypt', 'decrypt']
	);
}

/** Seals the content for the team key; the label and key id are bound to the record. */
export async function seal(content: Content, label: string, key: TeamKey): Promise<SealedRecord> {
	const oneTime = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, [
		'deriveBits'
	])) as CryptoKeyPair;
	const aes = await messageKey(oneTime.privateKey, await importPublic(key.publicKey));
	const iv = crypto.getRandomValues(new Uint8Array(12));
	const text = JSON.stringify({
		url: content.url,
		username: content.username,
		password: content.password,
		notes: content.notes
	});
	const ct = await crypto.subtle.encrypt(
		{ name: 'AES-GCM', iv, additionalData: associated(key.id, label), tagLength: 128 },
		aes,
		new TextEncoder().encode(text)
	);
	const epk = await crypto.subtle.exportKey('jwk', oneTime.publicKey);
	return {
		v: 1,
		epk: { kty: 'EC', crv: 'P-256', x: epk.x as string, y: epk.y as string },
		iv: toBase64(iv),
		ct: toBase64(new Uint8Array(ct))
	};
}

/**
 * Opens a credential with the private key of its key id; null when no key
 * fits, the record has the wrong shape, or it was changed.
 */
export async function open(
	data: { label: unknown; keyId: unknown; sealed: unknown },
	keys: ReadonlyMap<string, CryptoKey>
): Promise<Content | null> {
	try {
		const keyId = typeof data.keyId === 'string' ? data.keyId : String(data.keyId ?? '');
		const privateKey = keys.get(keyId);
		const record = readSealed(data.sealed);
		if (!privateKey || !record || typeof data.label !== 'string') return null;
		const aes = await messageKey(privateKey, await importPublic(record.epk));
		const plain = await crypto.subtle.decrypt(
			{
				name: 'AES-GCM',
				iv: fromBase64(record.iv) as Uint8Array<ArrayBuffer>,
				additionalData: associated(keyId, data.label),
				tagLength: 128
			},
			aes,
			fromBase64(record.ct) as Uint8Array<ArrayBuffer>
		);
		const value: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain));
		if (!isRecord(value)) return null;
		const text = (v: unknown) => (typeof v === 'string' ? v : '');
		return {
			url: text(value.url),
			username: text(value.username),
			password: text(value.password),
			notes: text(value.notes)
		};
	} catch {
		return null;
	}
}

export const MIN_PASSPHRASE = 12;

export type PassphraseProblem = 'tooShort' | 'mismatch' | null;

/** Why the new passphrase cannot be used yet (null when it can). */
export function passphraseProblem(first: string, second: string): PassphraseProblem {
	if ([...first].length < MIN_PASSPHRASE) return 'tooShort';
	if (first !== second) return 'mismatch';
	return null;
}
