// The customer's tokens: where they are kept (keychain with the store file as
// fallback) and the manager that renews them.
import type { JsonStore } from './json-store';

export interface StoredToken {
	accessToken: string;
	refreshToken: string;
	/** Milliseconds since 1970. */
	expiresAt: number;
	idToken?: string;
	clientId: string;
}

export interface TokenStore {
	read(): Promise<StoredToken | null>;
	write(token: StoredToken): Promise<void>;
	remove(): Promise<void>;
	/** Forgets this page's copy so that the next read sees what another window wrote. */
	reload(): Promise<void>;
}

/** The native commands that keep one text in the system's secret store. */
export interface SecretText {
	get(): Promise<string | null>;
	set(value: string): Promise<void>;
	delete(): Promise<void>;
}

const TOKEN_KEY = 'token';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A stored token counts only with both tokens non-empty. */
export function asStoredToken(value: unknown, configuredClientId: string): StoredToken | null {
	if (!value || typeof value !== 'object') return null;
	const v = value as Record<string, unknown>;
	const accessToken = text(v.accessToken);
	const refreshToken = text(v.refreshToken);
	if (!accessToken || !refreshToken) return null;
	const token: StoredToken = {
		accessToken,
		refreshToken,
		expiresAt: typeof v.expiresAt === 'number' ? v.expiresAt : 0,
		clientId: text(v.clientId) || configuredClientId
	};
	if (typeof v.idToken === 'string') token.idToken = v.idToken;
	return token;
}

export class FileTokenStore implements TokenStore {
	constructor(
		protected readonly store: JsonStore,
		protected readonly clientId: string
	) {}

	async read(): Promise<StoredToken | null> {
		return asStoredToken(await this.store.get(TOKEN_KEY), this.clientId);
	}

	async write(token: StoredToken): Promise<void> {
		await this.store.set(TOKEN_KEY, token);
	}

	async remove(): Promise<void> {
		await this.store.del(TOKEN_KEY);
	}

	reload(): Promise<void> {
		return this.store.reload();
	}
}

/**
 * How long a move into the keychain may take before the token stays in the
 * file: a keyring that asks for its password must not hold start-up.
 */
export const KEYCHAIN_MOVE_LIMIT_MS = 10_000;

/** Keeps the two tokens in the keychain and the rest in the store file. */
export class KeychainTokenStore extends FileTokenStore {
	constructor(
		store: JsonStore,
		clientId: string,
		private readonly secret: SecretText,
		private readonly moveLimitMs = KEYCHAIN_MOVE_LIMIT_MS
	) {
		super(store, clientId);
	}

	override async read(): Promise<StoredToken | null> {
		const value = await this.store.get<Record<string, unknown>>(TOKEN_KEY);
		if (!value || typeof value !== 'object') return null;
		if (value.secrets !== 'keychain') {
			const token = asStoredToken(value, this.clientId);
			if (token) {
				try {
					await this.moveToKeychain(token);
				} catch (error) {
					console.warn('The token could not leave the file', error);
				}
			}
			return token;
		}
		const secretText = await this.secret.get();
		if (!secretText) return null;
		let pair: unknown;
		try {
			pair = JSON.parse(secretText);
		} catch {
			return null;
		}
		if (!pair || typeof pair !== 'object') return null;
		const { secrets: _marker, ...rest } = value;
		const p = pair as Record<string, unknown>;
		return asStoredToken(
			{ ...rest, accessToken: p.accessToken, refreshToken: p.refreshToken },
			this.clientId
		);
	}

	override async write(token: StoredToken): Promise<void> {
		if (!(await this.moveToKeychain(token))) await super.write(token);
	}

	/** The file's token and the keychain entry are removed independently; a file failure is thrown after both. */
	override async remove(): Promise<void> {
		let fileFailure: { error: unknown } | null = null;
		try {
			await this.store.del(TOKEN_KEY);
		} catch (error) {
			fileFailure = { error };
		}
		try {
			await this.secret.delete();
		} catch (error) {
			console.warn('The keychain entry could not be removed', error);
		}
		if (fileFailure) throw fileFailure.error;
	}

	/** Answers false when the keychain refused or took too long; the caller keeps the file form. */
	private async moveToKeychain(token: StoredToken): Promise<boolean> {
		let timer: ReturnType<typeof setTimeout> | undefined;
		let late = false;
		const set = this.secret.set(
			JSON.stringify({ accessToken: token.accessToken, refreshToken: token.refreshToken })
		);
		const limit = new Promise<never>((_ok, fail) => {
			timer = setTimeout(() => {
				late = true;
				fail(new Error(`no answer within ${this.moveLimitMs} ms`));
			}, this.moveLimitMs);
		});
		try {
			await Promise.race([set, limit]);
		} catch (error) {
			// A late answer must not mark the file: by then the file form is in use.
			set.catch(() => undefined);
			console.warn('Keychain unavailable, the token stays in the file', error);
			return false;
		} finally {
			clearTimeout(timer);
		}
		if (late) return false;
		const { accessToken: _a, refreshToken: _r, ...rest } = token;
		await this.store.set(TOKEN_KEY, { ...rest, secrets: 'keychain' });
		return true;
	}
}
