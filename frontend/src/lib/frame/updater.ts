// The updater plug-in as the update flow uses it: check for an offer, download
// and install it with progress events, restart.
import { Channel, invoke } from '$lib/shell';

export type DownloadEvent =
	| { event: 'Started'; data: { contentLength?: number } }
	| { event: 'Progress'; data: { chunkLength: number } }
	| { event: 'Finished'; data?: unknown };

export interface UpdateOffer {
	version: string;
	currentVersion: string;
	date?: string;
	body?: string;
	downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

export interface Updater {
	check(): Promise<UpdateOffer | null>;
	restart(): Promise<void>;
}

interface RawOffer {
	version: string;
	currentVersion: string;
	date?: string;
	body?: string;
}

export const shellUpdater: Updater = {
	async check() {
		const raw = await invoke<RawOffer | null>('plugin:updater|check');
		if (!raw) return null;
		return {
			version: raw.version,
			currentVersion: raw.currentVersion,
			...(raw.date !== undefined ? { date: raw.date } : {}),
			...(raw.body !== undefined ? { body: raw.body } : {}),
			async downloadAndInstall(onEvent) {
				const channel = new Channel<DownloadEvent>((event) => onEvent?.(event));
				try {
					await invoke('plugin:updater|download_and_install', { onEvent: channel });
				} finally {
					channel.close();
				}
			}
		};
	},
	async restart() {
		await invoke('plugin:process|restart');
	}
};

export const errorText = (error: unknown): string =>
	error instanceof Error ? error.message : String(error);

/** Bytes as megabytes for the progress line (one decimal, formatted by the text). */
export const megabytes = (bytes: number): number => bytes / 1_048_576;

export interface HourlyDeps {
	updater: Updater;
	/** Shows the offer toast; its action calls `install`. */
	announce: (version: string, install: () => Promise<void>) => void;
	/** Shows a loading toast, answers a function that turns it into an error toast. */
	installing: (version: string) => { fail: (message: string) => void };
}

/** The hourly check: one toast per new version; a failed install lets the next check announce it again. */
export class HourlyCheck {
	private announced: string | null = null;

	constructor(private readonly deps: HourlyDeps) {}

	async run(): Promise<void> {
		let offer: UpdateOffer | null;
		try {
			offer = await this.deps.updater.check();
		} catch (error) {
			console.warn('Hourly update check failed', error);
			return;
		}
		if (!offer || offer.version === this.announced) return;
		const found = offer;
		this.announced = found.version;
		this.deps.announce(found.version, async () => {
			const toast = this.deps.installing(found.version);
			try {
				await found.downloadAndInstall();
				await this.deps.updater.restart();
			} catch (error) {
				toast.fail(errorText(error));
				this.announced = null;
			}
		});
	}
}
