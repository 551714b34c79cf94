// The updater plug-in: an offer from the release host, then download, verify
// and install in one step; the app is restarted through the process plug-in.
import { Channel } from '../channel';
import { invoke } from '../invoke';

export type DownloadEvent =
	| { event: 'Started'; data: { contentLength?: number } }
	| { event: 'Progress'; data: { chunkLength: number } }
	| { event: 'Finished' };

export interface UpdateOffer {
	version: string;
	currentVersion: string;
	date: string;
	body: string;
}

export const check = () => invoke<UpdateOffer | null>('plugin:updater|check');

export async function downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
	const channel = new Channel<DownloadEvent>((event) => onEvent?.(event));
	try {
		await invoke('plugin:updater|download_and_install', { onEvent: channel });
	} finally {
		channel.close();
	}
}
