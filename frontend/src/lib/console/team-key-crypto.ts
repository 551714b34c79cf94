// The team key's cryptography on the platform's web cryptography: an ECDH
// P-256 key pair whose private half travels only wrapped, encrypted with
// AES-GCM under a key that PBKDF2 (HMAC SHA-256) derives from the team's
// passphrase. Private keys come back non-extractable, usable only to derive
// bits. Binary values are standard base64 with padding.

/** Iterations used for keys made here. */
export const WRAP_ITERATIONS = 600_000;
/** The highest count an unwrap runs: more would keep the unlock busy for many minutes. */
export const MAX_ITERATIONS = 10_000_000;

export interface PublicTeamKey {
	kty: string;
	crv: string;
	x: string;
	y: string;
}

export interface WrappedTeamKey {
	salt: string;
	iv: string;
	ct: string;
	iterations: number;
}

export interface MadeTeamKey {
	publicKey: PublicTeamKey;
	wrapped: WrappedTeamKey;
	privateKey: CryptoKey;
}

export interface CryptoDeps {
	subtle: SubtleCrypto;
	random: (bytes: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>;
}

/** The webview's own cryptography, looked up when used. */
export const platformCrypto = (): CryptoDeps => ({
	get subtle() {
		return globalThis.crypto.subtle;
	},
	random: (bytes) => globalThis.crypto.getRandomValues(bytes)
});

const ECDH = { name: 'ECDH', namedCurve: 'P-256' } as const;

const STRICT_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

export function toBase64(bytes: Uint8Array): string {
	let text = '';
	for (let i = 0; i < bytes.length; i += 0x8000)
		text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
	return btoa(text);
}

/** Standard base64 with padding, or null for anything else. */
export function fromBase64(text: unknown): Uint8Array<ArrayBuffer> | null {
	if (typeof text !== 'string' || !STRICT_BASE64.test(text)) return null;
	const binary = atob(text);
	const bytes = new Uint8Array(binary.length);
	for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
	return bytes;
}

export const validIterations = (value: unknown): value is number =>
	typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= MAX_ITERATIONS;

async function wrappingKey(
	deps: CryptoDeps,
	passphrase: string,
	salt: Uint8Array<ArrayBuffer>,
	iterations: number
): Promise<CryptoKey> {
	const material = await deps.subtle.importKey(
		'raw',
		new TextEncoder().encode(passphrase.normalize('NFC')),
		'PBKDF2',
		false,
		['deriveKey']
	);
	return deps.subtle.deriveKey(
		{ name: 'PBKDF2', hash: 'SHA-256', salt, iterations },
		material,
		{ name: 'AES-GCM', length: 256 },
		false,
		['encrypt', 'decrypt']
	);
}

const importPrivate = (deps: CryptoDeps, pkcs8: ArrayBuffer | Uint8Array<ArrayBuffer>) =>
	deps.subtle.importKey('pkcs8', pkcs8, ECDH, false, ['deriveBits']);

/** A new key pair, its public half as a JSON Web Key and its private half wrapped. */
export async function makeTeamKey(deps: CryptoDeps, passphrase: string): Promise<MadeTeamKey> {
	const pair = (await deps.subtle.generateKey(ECDH, true, ['deriveBits'])) as CryptoKeyPair;
	const jwk = await deps.subtle.exportKey('jwk', pair.publicKey);
	const pkcs8 = new Uint8Array(await deps.subtle.exportKey('pkcs8', pair.privateKey));
	const salt = deps.random(new Uint8Array(16));
	const iv = deps.random(new Uint8Array(12));
	const key = await wrappingKey(deps, passphrase, salt, WRAP_ITERATIONS);
	const ct = new Uint8Array(await deps.subtle.encrypt({ name: 'AES-GCM', iv }, key, pkcs8));
	const privateKey = await importPrivate(deps, pkcs8);
	pkcs8.fill(0);
	return {
		publicKey: { kty: 'EC', crv: 'P-256', x: String(jwk.x), y: String(jwk.y) },
		wrapped: {
			salt: toBase64(salt),
			iv: toBase64(iv),
			ct: toBase64(ct),
			iterations: WRAP_ITERATIONS
		},
		privateKey
	};
}

export type UnwrapOutcome =
	{ ok: true; key: CryptoKey } | { ok: false; reason: 'unreadable' | 'iterations' | 'no-open' };

/**
 * Opens one stored wrapping. A record that cannot be read, or whose iteration
 * count is outside 1 to 10,000,000, never reaches the derivation.
 */
export async function unwrapTeamKey(
	deps: CryptoDeps,
	wrapped: unknown,
	passphrase: string
): Promise<UnwrapOutcome> {
	if (!wrapped || typeof wrapped !== 'object') return { ok: false, reason: 'unreadable' };
	const record = wrapped as Record<string, unknown>;
	const salt = fromBase64(record.salt);
	const iv = fromBase64(record.iv);
	const ct = fromBase64(record.ct);
	if (!salt || !iv || !ct || iv.length === 0) return { ok: false, reason: 'unreadable' };
	if (!validIterations(record.iterations)) return { ok: false, reason: 'iterations' };
	try {
		const key = await wrappingKey(deps, passphrase, salt, record.iterations);
		const pkcs8 = new Uint8Array(await deps.subtle.decrypt({ name: 'AES-GCM', iv }, key, ct));
		try {
			return { ok: true, key: await importPrivate(deps, pkcs8) };
		} finally {
			pkcs8.fill(0);
		}
	} catch {
		return { ok: false, reason: 'no-open' };
	}
}
