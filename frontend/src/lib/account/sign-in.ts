// The sign-in flow: authorisation code with PKCE, state and nonce, in a native
// sign-in window; the callback comes back as an event or a launch link.
import type { HttpFetch } from './http';
import type { JsonStore } from './json-store';
import { authorizationUrl, codeChallenge, decodeIdToken, randomText } from './pkce';
import type { StoredToken } from './tokens';

export type AuthErrorCode =
	| 'BROWSER_OPEN_FAILED'
	| 'TIMEOUT'
	| 'OAUTH_DENIED'
	| 'OAUTH_ERROR'
	| 'STATE_MISMATCH'
	| 'STATE_EXPIRED'
	| 'NONCE_MISMATCH'
	| 'CODE_EXCHANGE_FAILED'
	| 'CLIENT_MISCONFIGURED'
	| 'NETWORK_UNAVAILABLE'
	| 'SHOPIFY_UNAVAILABLE';

export class AuthError extends Error {
	override name = 'AuthError';
	constructor(
		readonly code: AuthErrorCode,
		readonly detail?: string
	) {
		super(code);
	}
}

export type SignInStatus = 'idle' | 'awaiting' | 'exchanging' | 'signed-in' | 'error';

export interface PendingAuth {
	state: string;
	nonce: string;
	codeVerifier: string;
	redirectUri: string;
	clientId: string;
	createdAt: number;
}

export interface SignInDeps {
	store: JsonStore;
	http: HttpFetch;
	accountOrigin: string;
	clientId: string;
	redirectUri: string;
	callbackScheme: string;
	saveToken: (token: StoredToken) => Promise<void>;
	hasSession: () => Promise<boolean>;
	openWindow: (url: string, scheme: string) => Promise<unknown>;
	closeWindow: () => Promise<unknown>;
	now?: () => number;
	setTimer?: (fn: () => void, ms: number) => unknown;
	clearTimer?: (handle: unknown) => void;
}

export const PENDING_KEY = 'pendingAuth';
export const PENDING_LIFETIME_MS = 600_000;
export const WINDOW_TIMEOUT_MS = 300_000;

const textOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Scheme and path of a URL the way the redirect URI is compared ("shop.1.app:" and ""). */
function target(url: URL): { scheme: string; path: string } {
	return { scheme: url.protocol, path: url.pathname };
}

export function isCallbackUrl(raw: string, redirectUri: string): boolean {
	try {
		const a = target(new URL(raw));
		const b = target(new URL(redirectUri));
		return a.scheme === b.scheme && a.path === b.path;
	} catch {
		return false;
	}
}

/**
 * The flow's logic. `onChange` is called after every change of `status` or
 * `error`, so that a reactive wrapper can mirror them.
 */
export class SignInFlow {
	status: SignInStatus = 'idle';
	error: AuthError | null = null;
	private timer: unknown = null;
	private readonly now: () => number;
	private readonly setTimer: (fn: () => void, ms: number) => unknown;
	private readonly clearTimer: (handle: unknown) => void;

	constructor(
		private readonly deps: SignInDeps,
		private readonly onChange: (flow: SignInFlow) => void = () => undefined
	) {
		this.now = deps.now ?? (() => Date.now());
		this.setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
		this.clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
	}

	private set(status: SignInStatus, error: AuthError | null): void {
		this.status = status;
		this.error = error;
		this.onChange(this);
	}

	private stopTimer(): void {
		if (this.timer !== null) this.clearTimer(this.timer);
		this.timer = null;
	}

	async startLogin(): Promise<void> {
		this.stopTimer();
		this.set(this.status, null);
		let url: string;
		try {
			const pending: PendingAuth = {
				state: randomText(32),
				nonce: randomText(16),
				codeVerifier: randomText(32),
				redirectUri: this.deps.redirectUri,
				clientId: this.deps.clientId,
				createdAt: this.now()
			};
			const challenge = await codeChallenge(pending.codeVerifier);
			await this.deps.store.set(PENDING_KEY, pending);
			url = authorizationUrl({
				authorizeUrl: `${this.deps.accountOrigin}/authentication/oauth/authorize`,
				clientId: pending.clientId,
				redirectUri: pending.redirectUri,
				state: pending.state,
				nonce: pending.nonce,
				challenge
			});
		} catch (error) {
			this.set(
				'error',
				error instanceof AuthError ? error : new AuthError('CLIENT_MISCONFIGURED', textOf(error))
			);
			return;
		}
		this.set('awaiting', null);
		try {
			await this.deps.openWindow(url, this.deps.callbackScheme);
		} catch (error) {
			this.set('error', new AuthError('BROWSER_OPEN_FAILED', textOf(error)));
			return;
		}
		this.timer = this.setTimer(() => {
			this.timer = null;
			if (this.status !== 'awaiting') return;
			void this.deps.closeWindow().catch(() => undefined);
			this.set('error', new AuthError('TIMEOUT'));
		}, WINDOW_TIMEOUT_MS);
	}

	async handleCallback(raw: string): Promise<boolean> {
		this.stopTimer();
		this.set('exchanging', this.error);
		try {
			await this.check(raw);
			this.set('signed-in', null);
			return true;
		} catch (caught) {
			const error =
				caught instanceof AuthError
					? caught
					: new AuthError('CLIENT_MISCONFIGURED', textOf(caught));
			if (error.code === 'STATE_EXPIRED' && (await this.deps.hasSession().catch(() => false))) {
				// A callback delivered twice, or after the sign-in finished, changes nothing.
				this.set('signed-in', null);
				return true;
			}
			console.warn('Login failed', error.code, error.detail ?? '');
			this.stopTimer();
			this.set('error', error);
			return false;
		}
	}

	private async check(raw: string): Promise<void> {
		let url: URL;
		try {
			url = new URL(raw);
		} catch {
			throw new AuthError('STATE_MISMATCH', `Unparseable callback URL: ${raw}`);
		}
		const expected = target(new URL(this.deps.redirectUri));
		const got = target(url);
		if (got.scheme !== expected.scheme || got.path !== expected.path) {
			throw new AuthError(
				'STATE_MISMATCH',
				`Unexpected callback target: ${url.protocol}//${url.host}${url.pathname}`
			);
		}
		const q = url.searchParams;
		const oauthError = q.get('error');
		if (oauthError !== null) {
			const detail = q.get('error_description') ?? oauthError;
			throw new AuthError(oauthError === 'access_denied' ? 'OAUTH_DENIED' : 'OAUTH_ERROR', detail);
		}
		const pending = await this.deps.store.get<PendingAuth>(PENDING_KEY);
		if (!pending || typeof pending !== 'object')
			throw new AuthError('STATE_EXPIRED', 'No login was in progress');
		if (this.now() - pending.createdAt > PENDING_LIFETIME_MS) {
			await this.deps.store.del(PENDING_KEY).catch(() => undefined);
			throw new AuthError('STATE_EXPIRED', 'The login attempt timed out');
		}
		if (q.get('state') !== pending.state)
			throw new AuthError('STATE_MISMATCH', 'State parameter did not match');
		const code = q.get('code');
		if (!code) throw new AuthError('OAUTH_ERROR', 'Callback carried no authorization code');
		// A code is used once, whatever follows.
		await this.deps.store
			.del(PENDING_KEY)
			.catch((error: unknown) => console.warn('Pending sign-in not cleared', error));
		const answer = await this.exchange(pending, code);
		const accessToken = answer.access_token as string;
		const idToken = typeof answer.id_token === 'string' ? answer.id_token : undefined;
		if (idToken !== undefined) {
			let claims: Record<string, unknown>;
			try {
				claims = decodeIdToken(idToken);
			} catch (error) {
				throw new AuthError('NONCE_MISMATCH', `id_token could not be decoded: ${textOf(error)}`);
			}
			if (claims.nonce !== pending.nonce)
				throw new AuthError('NONCE_MISMATCH', 'id_token nonce did not match');
		}
		const token: StoredToken = {
			accessToken,
			refreshToken: typeof answer.refresh_token === 'string' ? answer.refresh_token : '',
			expiresAt:
				this.now() + (typeof answer.expires_in === 'number' ? answer.expires_in : 3600) * 1000,
			clientId: pending.clientId
		};
		if (idToken !== undefined) token.idToken = idToken;
		await this.deps.saveToken(token);
	}

	private async exchange(pending: PendingAuth, code: string): Promise<Record<string, unknown>> {
		let response: Response;
		try {
			response = await this.deps.http(`${this.deps.accountOrigin}/authentication/oauth/token`, {
				method: 'POST',
				headers: { 'content-type': 'application/x-www-form-urlencoded' },
				body: new URLSearchParams([
					['grant_type', 'authorization_code'],
					['client_id', pending.clientId],
					['redirect_uri', pending.redirectUri],
					['code', code],
					['code_verifier', pending.codeVerifier]
				]).toString()
			});
		} catch (error) {
			throw new AuthError('NETWORK_UNAVAILABLE', textOf(error));
		}
		if (response.status >= 500)
			throw new AuthError('SHOPIFY_UNAVAILABLE', `Token endpoint returned ${response.status}`);
		let answer: Record<string, unknown>;
		try {
			const parsed: unknown = JSON.parse(await response.text());
			answer = parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
		} catch {
			throw new AuthError('SHOPIFY_UNAVAILABLE', 'Token endpoint returned an unreadable body');
		}
		if (!response.ok || typeof answer.access_token !== 'string' || !answer.access_token) {
			const error = typeof answer.error === 'string' ? answer.error : '';
			const description =
				typeof answer.error_description === 'string' ? answer.error_description : '';
			const detail = `${error || response.status}: ${description}`;
			const misconfigured = error === 'invalid_client' || error === 'invalid_request';
			throw new AuthError(misconfigured ? 'CLIENT_MISCONFIGURED' : 'CODE_EXCHANGE_FAILED', detail);
		}
		return answer;
	}

	windowClosed(): void {
		if (this.status === 'awaiting') void this.cancel();
	}

	async cancel(): Promise<void> {
		this.stopTimer();
		await this.deps.closeWindow().catch(() => undefined);
		try {
			await this.deps.store.del(PENDING_KEY);
		} catch (error) {
			console.warn('Pending sign-in not cleared', error);
		}
		this.set('idle', null);
	}

	reset(): void {
		this.stopTimer();
		this.set('idle', null);
	}
}
