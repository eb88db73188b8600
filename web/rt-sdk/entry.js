// The one module the stream page imports as "rt-sdk".
export { createDecartClient, models } from '@decartai/sdk';
