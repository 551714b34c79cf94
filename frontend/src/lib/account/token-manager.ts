// Keeps the access token valid: answers it while it has more than two minutes
// left, renews it otherwise (one renewal shared by every caller), and records
// why a renewal failed so that the start page can tell an expired session from
// a connection problem.
import type { HttpFetch } from './http';
import type { StoredToken, TokenStore } from './tokens';

export type FailureKind = 'session_expired' | 'network_unavailable' | 'shopify_unavailable';
export interface LastFailure {
	kind: FailureKind;
}

export interface TokenManagerOptions {
	http: HttpFetch;
	/** Origin of the account host. */
	accountOrigin: string;
	clientId: string;
	now?: () => number;
}

const MARGIN_MS = 120_000;

export class TokenManager {
	private token: StoredToken | null = null;
	private loaded = false;
	private loading: Promise<void> | null = null;
	private refreshing: Promise<void> | null = null;
	private unsaved: StoredToken | null = null;
	private lastFailure: LastFailure | null = null;
	private readonly authLost: Array<() => unknown> = [];
	private readonly now: () => number;

	constructor(
		private readonly store: TokenStore,
		private readonly options: TokenManagerOptions
	) {
		this.now = options.now ?? (() => Date.now());
	}

	private async load(): Promise<void> {
		if (this.loaded) return;
		if (!this.loading) {
			this.loading = this.store
				.read()
				.then((token) => {
					if (!this.loaded) this.token = token;
					this.loaded = true;
				})
				// A failing read is not remembered; the next call reads again.
				.finally(() => (this.loading = null));
		}
		await this.loading;
	}

	async getAccessToken(): Promise<string | null> {
		await this.load();
		if (!this.token) return null;
		await this.retryUnsaved();
		if (this.token.expiresAt - MARGIN_MS > this.now()) return this.token.accessToken;
		return this.refresh();
	}

	async forceRefresh(): Promise<string | null> {
		await this.load();
		if (!this.token) return null;
		return this.refresh();
	}

	getLastFailure(): LastFailure | null {
		return this.lastFailure;
	}

	async hasSession(): Promise<boolean> {
		await this.load();
		return this.token !== null;
	}

	async saveToken(token: StoredToken): Promise<void> {
		this.loaded = true;
		this.lastFailure = null;
		await this.save(token);
	}

	async clear(): Promise<void> {
		this.loaded = true;
		this.token = null;
		this.unsaved = null;
		await this.store.remove();
	}

	onAuthLost(handler: () => unknown): void {
		this.authLost.push(handler);
	}

	private async refresh(): Promise<string | null> {
		if (!this.refreshing && this.token) {
			this.refreshing = this.runRefresh(this.token).finally(() => (this.refreshing = null));
		}
		await this.refreshing;
		if (this.lastFailure || !this.token) return null;
		return this.token.accessToken;
	}

	private async save(token: StoredToken): Promise<void> {
		this.token = token;
		try {
			await this.store.write(token);
			if (this.unsaved === token || this.unsaved === null) this.unsaved = null;
		} catch (error) {
			console.warn('Token could not be saved; retrying on next use', error);
			this.unsaved = token;
		}
	}

	private async retryUnsaved(): Promise<void> {
		// Only the token still in use is written again; one replaced meanwhile is not.
		if (!this.unsaved || this.unsaved !== this.token) {
			this.unsaved = null;
			return;
		}
		await this.save(this.unsaved);
	}

	private fail(kind: FailureKind): void {
		this.lastFailure = { kind };
	}

	private async runRefresh(used: StoredToken): Promise<void> {
		const clientId = used.clientId || this.options.clientId;
		const body = new URLSearchParams([
			['grant_type', 'refresh_token'],
			['client_id', clientId],
			['refresh_token', used.refreshToken]
		]).toString();
		let response: Response;
		try {
			response = await this.options.http(
				`${this.options.accountOrigin}/authentication/oauth/token`,
				{
					method: 'POST',
					headers: { 'content-type': 'application/x-www-form-urlencoded' },
					body
				}
			);
		} catch (error) {
			console.warn('Token refresh: network failure', error);
			this.fail('network_unavailable');
			return;
		}
		if (response.status >= 500) {
			this.fail('shopify_unavailable');
			return;
		}
		let answer: Record<string, unknown>;
		try {
			const parsed: unknown = JSON.parse(await response.text());
			answer = parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
		} catch {
			this.fail('shopify_unavailable');
			return;
		}
		const error = typeof answer.error === 'string' ? answer.error : '';
		const description =
			typeof answer.error_description === 'string' ? answer.error_description : '';
		if (
			(response.status === 400 || response.status === 401) &&
			(error === 'invalid_grant' || error === 'unsupported_grant_type')
		) {
			await this.refused(used, response.status, error, description);
			return;
		}
		const accessToken = typeof answer.access_token === 'string' ? answer.access_token : '';
		if (!response.ok || !accessToken) {
			console.warn('Token refresh failed', response.status, error, description);
			this.fail('shopify_unavailable');
			return;
		}
		const expiresIn = typeof answer.expires_in === 'number' ? answer.expires_in : 3600;
		const next: StoredToken = {
			accessToken,
			refreshToken:
				typeof answer.refresh_token === 'string' && answer.refresh_token
					? answer.refresh_token
					: used.refreshToken,
			expiresAt: this.now() + expiresIn * 1000,
			clientId: used.clientId || this.options.clientId
		};
		const idToken = typeof answer.id_token === 'string' ? answer.id_token : used.idToken;
		if (idToken !== undefined) next.idToken = idToken;
		this.lastFailure = null;
		await this.save(next);
	}

	/** The account host refused the refresh token. */
	private async refused(
		used: StoredToken,
		status: number,
		error: string,
		description: string
	): Promise<void> {
		// Another window may have renewed first and spent the refresh token we hold:
		// what it stored is then newer than ours and still good.
		try {
			await this.store.reload();
			const stored = await this.store.read();
			if (stored && stored.refreshToken !== used.refreshToken) {
				if (this.token === used) this.token = stored;
				this.lastFailure = null;
				return;
			}
		} catch (readError) {
			console.warn('Token store could not be read again', readError);
		}
		console.warn('Token refresh rejected', status, error, description);
		this.fail('session_expired');
		if (this.token === used) {
			this.token = null;
			this.unsaved = null;
			try {
				await this.store.remove();
			} catch (removeError) {
				console.warn('Spent token could not be removed from the store', removeError);
			}
		}
		for (const handler of this.authLost) {
			try {
				await handler();
			} catch (handlerError) {
				console.warn('onAuthLost handler failed', handlerError);
			}
		}
	}
}
