// The settings dialog's actions and busy flags: the terms, the model on this
// computer, audio and video, sync and removal. Each action ends with the
// screen's refresh where a native setting changed; failures come back as texts.
import type { Progress } from './records';
import { errorText, type ArchiveScreenState } from './screen.svelte';

export interface SettingsNotify {
	error(text: string): void;
	success(kind: 'termsSaved' | 'localOnToast' | 'audioReady' | 'syncJoined'): void;
}

export class SettingsState {
	savingTerms = $state(false);
	localBusy = $state(false);
	localProgress: Progress | null = $state(null);
	audioBusy = $state(false);
	audioProgress: Progress | null = $state(null);
	syncBusy = $state(false);
	synced: number | null = $state(null);
	invite: string | null = $state(null);
	joinCode = $state('');

	readonly #screen: ArchiveScreenState;
	readonly #notify: SettingsNotify;

	constructor(screen: ArchiveScreenState, notify: SettingsNotify) {
		this.#screen = screen;
		this.#notify = notify;
	}

	get #api() {
		return this.#screen.deps.api;
	}

	/** Runs one section's action under its busy flag; a failure becomes an error toast. */
	async #act(
		flag: 'savingTerms' | 'localBusy' | 'audioBusy' | 'syncBusy',
		body: () => Promise<void>
	) {
		if (this[flag]) return;
		this[flag] = true;
		try {
			await body();
		} catch (failure) {
			this.#notify.error(errorText(failure));
		} finally {
			this[flag] = false;
			this.localProgress = null;
			this.audioProgress = null;
		}
	}

	saveTerms = () =>
		this.#screen.terms !== 'ready'
			? Promise.resolve()
			: this.#act('savingTerms', async () => {
					await this.#screen.saveTerms();
					this.#notify.success('termsSaved');
				});

	localOn = () =>
		this.#act('localBusy', async () => {
			if (!this.#screen.status?.localReady)
				await this.#api.installLocal((p) => (this.localProgress = p));
			await this.#api.useLocal(true);
			await this.#screen.refresh();
			this.#notify.success('localOnToast');
		});

	localOff = () =>
		this.#act('localBusy', async () => {
			await this.#api.useLocal(false);
			await this.#screen.refresh();
		});

	audioOn = () =>
		this.#act('audioBusy', async () => {
			await this.#api.installAudio((p) => (this.audioProgress = p));
			await this.#api.stop();
			await this.#screen.refresh();
			this.#notify.success('audioReady');
		});

	/** Reads the sync state only while sync is on and the engine ready; a failure gives none. */
	async readSync(): Promise<void> {
		if (!this.#screen.status?.syncOn || this.#screen.setup !== 'ready') {
			this.synced = null;
			return;
		}
		try {
			this.synced = await this.#api.syncState();
		} catch {
			this.synced = null;
		}
	}

	switchSync = (on: boolean) =>
		this.#act('syncBusy', async () => {
			this.invite = null;
			await this.#api.useSync(on);
			await this.#screen.refresh();
			await this.readSync();
		});

	makeInvite = () =>
		this.#act('syncBusy', async () => {
			this.invite = await this.#api.syncInvite();
		});

	join = () => {
		const code = this.joinCode.trim();
		if (code === '') return Promise.resolve();
		return this.#act('syncBusy', async () => {
			await this.#api.syncJoin(code);
			this.joinCode = '';
			this.#notify.success('syncJoined');
			await this.readSync();
		});
	};

	/** Removal, keeping the documents or deleting everything; the steps go on after a failure. */
	async remove(data: boolean): Promise<void> {
		const failure = await this.#screen.removeEngine(data);
		if (failure !== null) this.#notify.error(failure);
	}
}
