// The staff's unwrapped team keys, in memory only, for the life of the page.
// Nothing of it is ever written anywhere: reloading the app locks it again.
import {
	makeTeamKey,
	unwrapTeamKey,
	type CryptoDeps,
	type PublicTeamKey,
	type WrappedTeamKey
} from './team-key-crypto';

export interface TeamKeyApi {
	teamKeys: () => Promise<unknown[]>;
	createTeamKey: (publicKey: PublicTeamKey, wrapped: WrappedTeamKey) => Promise<unknown>;
}

export interface TeamKeyDeps {
	api: TeamKeyApi;
	crypto: CryptoDeps;
	/** One English line for the developer; never the passphrase. */
	log?: (line: string) => void;
}

export const WRONG_PASSPHRASE = 'wrong-passphrase';

export class TeamKeyStore {
	/** Team key id to its private key (non-extractable ECDH, derive bits only). */
	keys: ReadonlyMap<string, CryptoKey> = $state.raw(new Map());
	/** Whether the server holds a team key: null until asked. */
	exists: boolean | null = $state(null);

	constructor(private readonly deps: TeamKeyDeps) {}

	get unlocked(): boolean {
		return this.keys.size > 0;
	}

	key(id: string): CryptoKey | undefined {
		return this.keys.get(id);
	}

	/** Asks the server once whether a team key exists; failures reach the caller. */
	async check(): Promise<void> {
		if (this.exists !== null) return;
		const list = await this.deps.api.teamKeys();
		this.exists = Array.isArray(list) && list.length > 0;
	}

	/** Opens every stored key the passphrase opens; "wrong-passphrase" when none does. */
	async unlock(passphrase: string): Promise<void> {
		const stored = await this.deps.api.teamKeys();
		const list = Array.isArray(stored) ? stored : [];
		const opened = new Map<string, CryptoKey>();
		for (const entry of list) {
			const record = (entry && typeof entry === 'object' ? entry : {}) as Record<string, unknown>;
			const id =
				typeof record.id === 'string' || typeof record.id === 'number' ? String(record.id) : '';
			if (!id) continue;
			const outcome = await unwrapTeamKey(this.deps.crypto, record.wrapped, passphrase);
			if (outcome.ok) opened.set(id, outcome.key);
			else if (outcome.reason === 'iterations')
				(this.deps.log ?? console.warn)(
					`Team key ${id} not opened: its iteration count is outside 1 to 10,000,000`
				);
		}
		if (list.length > 0) this.exists = true;
		if (opened.size === 0) throw new Error(WRONG_PASSPHRASE);
		this.keys = opened;
	}

	/** Makes a team key, stores its wrapping on the server and holds its private half. */
	async create(passphrase: string): Promise<void> {
		const made = await makeTeamKey(this.deps.crypto, passphrase);
		const id = await this.deps.api.createTeamKey(made.publicKey, made.wrapped);
		this.keys = new Map([[String(id), made.privateKey]]);
		this.exists = true;
	}

	lock(): void {
		this.keys = new Map();
	}
}
