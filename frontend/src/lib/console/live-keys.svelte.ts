// The live keys that connect Vornhale on a staff member's Mac: listed each time
// the dialog opens, created (the key text shown only then, in this opening)
// and revoked after a confirmation. The key text lives only in this state,
// never in storage, logs or error texts.

export interface LiveKey {
	id: string;
	label: string;
	createdAt: unknown;
	lastUsedAt: unknown;
}

export interface LiveKeysDeps {
	api: {
		liveKeys: () => Promise<unknown[]>;
		createLiveKey: (label: string) => Promise<Record<string, unknown>>;
		revokeLiveKey: (id: string) => Promise<void>;
	};
	failed: (error: unknown) => void;
	failureText: (error: unknown) => string;
	revoked: () => void;
	copied: () => void;
	writeClipboard: (text: string) => Promise<void>;
}

export const LABEL_MAX = 60;

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

function toLiveKey(raw: unknown): LiveKey | null {
	if (!raw || typeof raw !== 'object') return null;
	const k = raw as Record<string, unknown>;
	const id = typeof k.id === 'number' ? String(k.id) : str(k.id);
	if (!id) return null;
	return { id, label: str(k.label), createdAt: k.createdAt, lastUsedAt: k.lastUsedAt ?? null };
}

/** Day, long month and year; nothing for a value the date parser cannot read. */
export function keyDate(tag: string, value: unknown): string {
	if (typeof value !== 'string' && typeof value !== 'number') return '';
	const date = new Date(value);
	if (Number.isNaN(date.getTime())) return '';
	return new Intl.DateTimeFormat(tag, { day: 'numeric', month: 'long', year: 'numeric' }).format(
		date
	);
}

export class LiveKeysState {
	keys: LiveKey[] | null = $state.raw(null);
	error: string | null = $state(null);
	newKey: string | null = $state(null);
	confirming: string | null = $state(null);
	revoking: string | null = $state(null);
	label = $state('');
	creating = $state(false);
	private generation = 0;

	constructor(private readonly deps: LiveKeysDeps) {}

	/** Each opening starts afresh: no list, no error, no new key, no pending confirmation. */
	async open(): Promise<void> {
		const generation = ++this.generation;
		this.keys = null;
		this.error = null;
		this.newKey = null;
		this.confirming = null;
		this.revoking = null;
		try {
			const list = await this.deps.api.liveKeys();
			if (generation !== this.generation) return;
			this.keys = list.map(toLiveKey).filter((k): k is LiveKey => k !== null);
		} catch (error) {
			if (generation !== this.generation) return;
			this.error = this.deps.failureText(error);
		}
	}

	/** First press asks for confirmation (moving it from any other row); the second revokes. */
	async revoke(id: string): Promise<void> {
		if (this.revoking) return;
		if (this.confirming !== id) {
			this.confirming = id;
			return;
		}
		this.revoking = id;
		try {
			await this.deps.api.revokeLiveKey(id);
			this.keys = (this.keys ?? []).filter((k) => k.id !== id);
			this.deps.revoked();
		} catch (error) {
			this.deps.failed(error);
		} finally {
			this.confirming = null;
			this.revoking = null;
		}
	}

	async create(): Promise<void> {
		if (this.creating) return;
		this.creating = true;
		try {
			const answer = await this.deps.api.createLiveKey(this.label.trim().slice(0, LABEL_MAX));
			const made = toLiveKey(answer);
			this.newKey = str(answer.key) || null;
			if (made) this.keys = [{ ...made, lastUsedAt: null }, ...(this.keys ?? [])];
			this.label = '';
		} catch (error) {
			this.deps.failed(error);
		} finally {
			this.creating = false;
		}
	}

	async copy(): Promise<void> {
		if (!this.newKey) return;
		try {
			await this.deps.writeClipboard(this.newKey);
			this.deps.copied();
		} catch {
			// Nothing to say: the key stays on screen to copy by hand.
		}
	}
}
